#pragma once

#include "core/Failure.h"
#include "core/TaskScope.h"
#include "model/import/ImportJobModel.h"
#include "service/import/ImportService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;

// Follows one server-side import job for the screen that owns it: schedules
// a link, resumes the last import or loads the last job, then reads the job
// every 3 s until it ends, keeping a one-line progress text. None of its
// operations throws (failures end in `error`); every change is announced by
// changed(), and nothing after dispose().
//
// Polls never apply out of order: at most one is on its way (a tick while
// one runs is skipped), and an answer that comes after the following it
// belonged to has ended (the job finished, another job is followed, the
// owner went) is dropped. Once a job id is known its following starts even
// when the first read of it fails: that failure shows in `error` until a
// later read succeeds, and the job is not lost (importing again would make
// a second one).
class ImportController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen that follows the import")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString feedback READ feedback NOTIFY changed)
    Q_PROPERTY(QVariant job READ jobValue NOTIFY changed)
    Q_PROPERTY(bool hasJob READ hasJob NOTIFY changed)
    Q_PROPERTY(bool following READ isFollowing NOTIFY changed)

public:
    static constexpr int pollPeriodMs = 3000;
    static constexpr QLatin1String initialFeedback{"Informe o link da lista M3U."};

    explicit ImportController(QObject *parent = nullptr);
    explicit ImportController(std::shared_ptr<const ImportService> service, QObject *parent = nullptr);
    ~ImportController() override;

    bool busy() const { return m_busy; }
    const std::optional<Failure> &error() const { return m_error; }
    QString errorMessage() const { return m_error ? m_error->message() : QString(); }
    bool hasError() const { return m_error.has_value(); }
    const QString &feedback() const { return m_feedback; }
    const std::optional<ImportJobModel> &job() const { return m_job; }
    QVariant jobValue() const;
    bool hasJob() const { return m_job.has_value(); }
    // A job id is followed: the poll timer runs.
    bool isFollowing() const;
    // The followed job is still running, or its id is known and not yet read.
    bool isJobRunning() const;

    // Seeds the job its owner already holds, without a notification.
    void setJob(std::optional<ImportJobModel> job);

    QCoro::Task<> scheduleUrl(QString accessToken, QString origin, QString link);
    QCoro::Task<> recoverLast(QString accessToken, QString origin);
    QCoro::Task<> loadLast(QString accessToken);
    // Reads the job once and applies what it finds; a failure changes nothing.
    QCoro::Task<> poll(QString accessToken, qint64 jobId);

    // Cancels the timer and stops announcing; later answers change nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The progress text for a job (first match wins).
    static QString _feedbackFor(const std::optional<ImportJobModel> &job);

Q_SIGNALS:
    void changed();

private:
    enum class Start { Schedule, Recover };
    struct ReadOutcome {
        bool ended = false; // the controller went meanwhile: touch nothing
        std::optional<Failure> failure;
    };
    QCoro::Task<> _begin(Start start, QString accessToken, QString origin, QString link);
    // Reads the job and applies the answer. `following` names the following
    // the read belongs to (0: none): its answer is dropped once that
    // following has ended.
    QCoro::Task<ReadOutcome> _read(QString accessToken, qint64 jobId, quint64 following);
    QCoro::Task<> _tickRead(QString accessToken, qint64 jobId, quint64 following);
    void _apply(const std::optional<ImportJobModel> &job);
    void _follow(QString accessToken, qint64 jobId);
    void _stopFollowing();
    void _tick();
    void _notify();

    std::shared_ptr<const ImportService> m_service;
    ClockTimer *m_timer;
    bool m_busy = false;
    std::optional<Failure> m_error;
    // The error came from a failed first read of a followed job; the next
    // successful read clears it.
    bool m_errorPasses = false;
    QString m_feedback = initialFeedback;
    std::optional<ImportJobModel> m_job;
    QString m_followToken;
    std::optional<qint64> m_followedId;
    quint64 m_following = 0; // the current following's number, 0 for none
    quint64 m_lastFollowing = 0;
    quint64 m_readingFollowing = 0; // the following whose tick read is on its way
    bool m_disposed = false;
    TaskScope m_tasks;
};

} // namespace telvora
