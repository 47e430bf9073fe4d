#pragma once

#include "core/TaskScope.h"
#include "model/import/ImportJobModel.h"
#include "service/import/ImportService.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;

// The home's watch of the account's interrupted first import: the check for
// a pending one some time after it is scheduled (one request, no retry), and
// the reads of a job whose recovery panel the user hid, every
// hiddenPeriodMs, one at a time, until it finishes or fails. It reports what
// it finds; the home decides what its overlay shows.
//
// While held (the home shows its manual import, or the user hid the
// recovery) a check asks nothing and its answer is dropped. An answer that
// comes after its watch ended (the job finished, another watch began) is
// dropped too.
//
// Owned by the home screen's controller, which disposes it with itself:
// dispose() (or the destructor) stops both timers and ends every request, so
// no timer fires and no answer lands afterwards. UI thread only.
class ImportRecoveryWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int checkDelayMs = 4000;
    static constexpr int hiddenPeriodMs = 3000;

    explicit ImportRecoveryWatch(std::shared_ptr<const ImportService> service, QObject *parent = nullptr);
    ~ImportRecoveryWatch() override;

    // The session's token every request is made with.
    void setAccessToken(const QString &token) { m_accessToken = token; }
    bool isHeld() const { return m_held; }
    void setHeld(bool held) { m_held = held; }

    // Checks for a pending job checkDelayMs from now; a check still waiting
    // starts its wait again.
    void scheduleCheck();
    bool isCheckPending() const;

    // Reads `jobId` every hiddenPeriodMs until it ends (a watch of another
    // job ends first).
    void watchHiddenJob(qint64 jobId);
    std::optional<qint64> hiddenJobId() const { return m_hiddenJobId; }
    bool isHiddenJobWatched() const;

    // Stops the timers and ends the requests; reports nothing more.
    // Idempotent.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    // The check found an interrupted first import.
    void pendingJobFound(const telvora::ImportJobModel &job);
    // The hidden job finished; its watch has ended.
    void hiddenJobFinished(const telvora::ImportJobModel &job);

private:
    QCoro::Task<> _checkPending();
    void _stopHiddenWatch();
    QCoro::Task<> _readHiddenJob();

    std::shared_ptr<const ImportService> m_service;
    QString m_accessToken;
    bool m_held = false;
    ClockTimer *m_pendingCheck;
    ClockTimer *m_hiddenMonitor;
    std::optional<qint64> m_hiddenJobId;
    // The current watch of the hidden job (0: none) and the watch whose read
    // is on its way.
    quint64 m_hiddenWatch = 0;
    quint64 m_lastHiddenWatch = 0;
    quint64 m_hiddenReading = 0;
    bool m_disposed = false;
    TaskScope m_tasks;
};

} // namespace telvora
