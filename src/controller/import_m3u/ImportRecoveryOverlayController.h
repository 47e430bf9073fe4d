#pragma once

#include "controller/import_m3u/ImportController.h"
#include "controller/import_m3u/ImportOverlayRules.h"
#include "core/FrameWait.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/import/ImportJobModel.h"
#include "service/import/ImportService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;

// Everything the import panel over the home decides, for its QML to draw:
// the panel's own ImportController, the link field's text, the 10 s
// countdown before a recovery resumes by itself, the 5 s catalog
// preparation once a recovered job has finished, and every text, flag and
// row the panel shows, derived afresh after each change by the rules of
// import_overlay (ImportOverlayRules.h; one stateChanged for the lot, only
// when something differs).
//
// Recovery mode, from the start:
//
//   | state     | entered when                                   | leaves when                          |
//   | Countdown | no or a failed initial job; a followed job     | the tenth tick (automatic resume) or |
//   |           | turns failed before any resume                 | the resume button                    |
//   | Resuming  | the automatic resume or the resume button      | the resume call returns: Following,  |
//   |           |                                                | Preparing, Failed, or its error with |
//   |           |                                                | the initial job shown again          |
//   | Following | a running initial job, or a resume returned    | a poll: finished (Preparing), failed |
//   |           | a running job                                  | (Countdown before a resume, Failed)  |
//   | Preparing | the shown job finished                         | 5 s later (Ready)                    |
//   | Ready     | the preparation ended                          | "Explorar seu catalogo" or Escape:   |
//   |           |                                                | finished(job)                        |
//   | Failed    | a followed job failed after a resume           | the resume button (recoverable job)  |
//
// The countdown runs once per panel; after a resume it never comes back.
// Manual mode loads the last job; the user re-imports a link when the
// server allows it, resumes a failed recoverable import, or leaves.
//
// The view sets the inputs, then start(); dispose() (or the destructor)
// cancels both timers, ends the ImportController with its polling, and
// after it nothing is announced. Every wait checks that the panel is still
// there before it touches anything. UI thread only.
class ImportRecoveryOverlayController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Inputs: the session (AuthSessionModel), the mode, the job the home
    // holds (ImportJobModel, or undefined) and the frame wait of the panel's
    // window.
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY inputsChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY inputsChanged)
    Q_PROPERTY(QVariant initialJob READ initialJobValue WRITE setInitialJobValue NOTIFY inputsChanged)
    Q_PROPERTY(telvora::FrameWait *frameWait READ frameWait WRITE setFrameWait NOTIFY inputsChanged)
    Q_PROPERTY(telvora::ImportController *importController READ importController CONSTANT)
    // The link field's text, filled from the followed job only while empty.
    Q_PROPERTY(QString linkText READ linkText WRITE setLinkText NOTIFY linkTextChanged)

    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY stateChanged)
    Q_PROPERTY(int preparationSeconds READ preparationSeconds NOTIFY stateChanged)
    Q_PROPERTY(bool autoRecoveryStarted READ autoRecoveryStarted NOTIFY stateChanged)
    Q_PROPERTY(bool preparingCatalog READ preparingCatalog NOTIFY stateChanged)
    Q_PROPERTY(bool catalogPrepared READ catalogPrepared NOTIFY stateChanged)

    Q_PROPERTY(bool hasShownJob READ hasShownJob NOTIFY stateChanged)
    Q_PROPERTY(QVariant shownJob READ shownJobValue NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool reimportAllowed READ reimportAllowed NOTIFY stateChanged)
    Q_PROPERTY(bool onboardingLook READ onboardingLook NOTIFY stateChanged)
    Q_PROPERTY(bool countdownActive READ countdownActive NOTIFY stateChanged)
    Q_PROPERTY(bool hidingAllowed READ hidingAllowed NOTIFY stateChanged)

    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY stateChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY stateChanged)
    Q_PROPERTY(telvora::import_overlay::Badge badge READ badge NOTIFY stateChanged)
    Q_PROPERTY(QString badgeIcon READ badgeIcon NOTIFY stateChanged)
    Q_PROPERTY(double ringValue READ ringValue NOTIFY stateChanged)
    Q_PROPERTY(QString badgeSeconds READ badgeSeconds NOTIFY stateChanged)

    Q_PROPERTY(bool linkFieldEnabled READ linkFieldEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool reimportEnabled READ reimportEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString blockedReimportText READ blockedReimportText NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

    Q_PROPERTY(telvora::import_overlay::StatusTone statusTone READ statusTone NOTIFY stateChanged)
    Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY stateChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY stateChanged)
    // Maps with "label" and "value".
    Q_PROPERTY(QVariantList statusRows READ statusRowList NOTIFY stateChanged)

    Q_PROPERTY(bool preparationVisible READ preparationVisible NOTIFY stateChanged)
    Q_PROPERTY(QString preparationText READ preparationText NOTIFY stateChanged)
    Q_PROPERTY(double preparationProgress READ preparationProgress NOTIFY stateChanged)

    Q_PROPERTY(bool manualResumeVisible READ manualResumeVisible NOTIFY stateChanged)
    Q_PROPERTY(bool manualResumeEnabled READ manualResumeEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString onboardingButtonText READ onboardingButtonText NOTIFY stateChanged)
    Q_PROPERTY(bool onboardingButtonEnabled READ onboardingButtonEnabled NOTIFY stateChanged)

public:
    // The two ways the home lays the panel over itself: the user's own
    // re-import, or the recovery of an interrupted first import.
    enum class Mode { Manual, OnboardingRecovery };
    Q_ENUM(Mode)

    using Badge = import_overlay::Badge;
    using StatusTone = import_overlay::StatusTone;
    using OnboardingAction = import_overlay::OnboardingAction;
    using StatusRow = import_overlay::StatusRow;
    using Display = import_overlay::Display;

    static constexpr int countdownStartSeconds = import_overlay::countdownStartSeconds;
    static constexpr int preparationStartSeconds = import_overlay::preparationStartSeconds;
    static constexpr int tickMs = 1000;

    // What every panel made from QML asks the backend with (tests install
    // their own; an empty function puts back the real service).
    static void setServiceFactory(std::function<std::shared_ptr<const ImportService>()> factory);

    explicit ImportRecoveryOverlayController(QObject *parent = nullptr);
    explicit ImportRecoveryOverlayController(std::shared_ptr<const ImportService> service,
                                             QObject *parent = nullptr);
    ~ImportRecoveryOverlayController() override;

    // Inputs. The mode counts from start() on; a later initial job is only
    // the fallback shown while the ImportController holds none.
    void setSession(const AuthSessionModel &session);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    const std::optional<ImportJobModel> &initialJob() const { return m_initialJob; }
    void setInitialJob(const std::optional<ImportJobModel> &job);
    QVariant initialJobValue() const;
    void setInitialJobValue(const QVariant &job);
    FrameWait *frameWait() const { return m_frameWait; }
    void setFrameWait(FrameWait *wait);

    ImportController *importController() const { return m_import; }
    const QString &linkText() const { return m_linkText; }
    void setLinkText(const QString &text);

    const Display &display() const { return m_display; }
    int countdownSeconds() const { return m_display.countdownSeconds; }
    int preparationSeconds() const { return m_display.preparationSeconds; }
    bool autoRecoveryStarted() const { return m_display.autoRecoveryStarted; }
    bool preparingCatalog() const { return m_display.preparingCatalog; }
    bool catalogPrepared() const { return m_display.catalogPrepared; }
    const std::optional<ImportJobModel> &shownJob() const { return m_display.shownJob; }
    bool hasShownJob() const { return m_display.shownJob.has_value(); }
    QVariant shownJobValue() const;
    bool busy() const { return m_display.busy; }
    bool running() const { return m_display.running; }
    bool reimportAllowed() const { return m_display.reimportAllowed; }
    bool onboardingLook() const { return m_display.onboardingLook; }
    bool countdownActive() const { return m_display.countdownActive; }
    bool hidingAllowed() const { return m_display.hidingAllowed; }
    QString headerTitle() const { return m_display.headerTitle; }
    QString headerSubtitle() const { return m_display.headerSubtitle; }
    Badge badge() const { return m_display.badge; }
    QString badgeIcon() const { return m_display.badgeIcon; }
    double ringValue() const { return m_display.ringValue; }
    QString badgeSeconds() const { return m_display.badgeSeconds; }
    bool linkFieldEnabled() const { return m_display.linkFieldEnabled; }
    bool reimportEnabled() const { return m_display.reimportEnabled; }
    QString blockedReimportText() const { return m_display.blockedReimportText; }
    QString errorText() const { return m_display.errorText; }
    StatusTone statusTone() const { return m_display.statusTone; }
    QString statusIcon() const { return m_display.statusIcon; }
    QString statusTitle() const { return m_display.statusTitle; }
    const QList<StatusRow> &statusRows() const { return m_display.statusRows; }
    QVariantList statusRowList() const;
    bool preparationVisible() const { return m_display.preparationVisible; }
    QString preparationText() const { return m_display.preparationText; }
    double preparationProgress() const { return m_display.preparationProgress; }
    bool manualResumeVisible() const { return m_display.manualResumeVisible; }
    bool manualResumeEnabled() const { return m_display.manualResumeEnabled; }
    OnboardingAction onboardingAction() const { return m_display.onboardingAction; }
    QString onboardingButtonText() const { return m_display.onboardingButtonText; }
    bool onboardingButtonEnabled() const { return m_display.onboardingButtonEnabled; }

    bool isCountdownRunning() const;
    bool isPreparationRunning() const;
    bool isStarted() const { return m_started; }
    bool isDisposed() const { return m_disposed; }

    // Starts the panel: seeds the initial job, then the countdown or the
    // load of the last job. Once; later calls do nothing.
    Q_INVOKABLE void start();

    // The user's actions. Each does nothing while its control is disabled.
    // "Voltar ao catalogo": always asks to be hidden.
    Q_INVOKABLE void backToCatalog();
    // Escape: the hide request, only while hiding is allowed.
    Q_INVOKABLE void escapePressed();
    // "Reimportar lista": the trimmed link, nothing when it is blank.
    Q_INVOKABLE void reimport();
    // "Retomar importacao" of the manual look.
    Q_INVOKABLE void resumeManualImport();
    // The onboarding look's one button, as its current case says.
    Q_INVOKABLE void pressOnboardingButton();
    // Cancels the timers and the ImportController; announces nothing more.
    // Idempotent.
    Q_INVOKABLE void dispose();

Q_SIGNALS:
    void inputsChanged();
    void linkTextChanged();
    void stateChanged();
    // The home's callbacks: hide the panel; the recovered catalog is ready
    // and the user leaves; the followed job changed.
    void closeRequested();
    void finished(const telvora::ImportJobModel &job);
    void jobUpdated(const telvora::ImportJobModel &job);

private:
    struct JobSignature {
        qint64 id = 0;
        QString status;
        qint64 importedCount = 0;
        bool operator==(const JobSignature &) const = default;
    };

    bool _recovery() const { return m_mode == Mode::OnboardingRecovery; }
    QString _accessToken() const;
    // The ImportController's job, else the initial one.
    const std::optional<ImportJobModel> &_shownJob() const;
    // What the rules derive the display from.
    import_overlay::Inputs _inputs() const;
    bool _countdownActive() const;
    bool _hidingAllowed() const;
    Display _derive() const;
    void _refresh();
    // Reports the initial job (and starts a finished recovery's
    // preparation) once the panel's first frame is drawn.
    QCoro::Task<> _afterFirstFrame(std::optional<ImportJobModel> initial);
    void _onImportChanged();
    // Announces the job once per distinct signature; false when the panel
    // went away meanwhile.
    bool _reportJob(const ImportJobModel &job);
    void _startCountdown();
    void _countdownTick();
    void _startAutomaticResume();
    void _resumeRecovery();
    void _startCatalogPreparation();
    void _preparationTick();
    // finished(job) once a recovered catalog is ready, closeRequested()
    // otherwise.
    void _requestHide();
    void _run(QCoro::Task<> operation);

    std::optional<AuthSessionModel> m_session;
    Mode m_mode = Mode::Manual;
    std::optional<ImportJobModel> m_initialJob;
    QPointer<FrameWait> m_frameWait;

    ImportController *m_import;
    ClockTimer *m_countdownTimer;
    ClockTimer *m_preparationTimer;
    QString m_linkText;
    int m_countdownSeconds = countdownStartSeconds;
    int m_preparationSeconds = preparationStartSeconds;
    bool m_autoRecoveryStarted = false;
    bool m_preparingCatalog = false;
    bool m_catalogPrepared = false;
    std::optional<JobSignature> m_reported;

    Display m_display;
    bool m_started = false;
    bool m_disposed = false;
    TaskScope m_tasks;
};

} // namespace telvora
