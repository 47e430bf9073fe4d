#pragma once

#include "controller/import_m3u/ImportController.h"
#include "core/Failure.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "service/auth/AuthService.h"
#include "service/import/ImportService.h"
#include "service/onboarding/OnboardingProfileService.h"
#include "service/probe/OnboardingM3uProbeResult.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace telvora {

// The first run of an account without a catalog, in two steps that only go
// forward: the profiles (create, rename, delete, pick the one to go on with)
// and the playlist (check the link, import it, follow the job to its end),
// which hands the finished session on through completed(). Holds the flow's
// own session, replaced after each profile change and after the profile
// choice; the arguments are read once, by start(). The view only draws it.
class OnboardingFlowController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The flow's current session (an AuthSessionModel).
    Q_PROPERTY(QVariant session READ sessionValue NOTIFY sessionChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)

    // The profiles step.
    Q_PROPERTY(QVariantList profiles READ profileList NOTIFY sessionChanged)
    Q_PROPERTY(qint64 chosenProfileId READ chosenProfileId NOTIFY stateChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY stateChanged)
    Q_PROPERTY(int maxProfiles READ maxProfiles NOTIFY stateChanged)
    Q_PROPERTY(int profileCount READ profileCount NOTIFY sessionChanged)
    Q_PROPERTY(QString quotaText READ quotaText NOTIFY stateChanged)
    Q_PROPERTY(double quotaProgress READ quotaProgress NOTIFY stateChanged)
    Q_PROPERTY(bool atProfileLimit READ atProfileLimit NOTIFY stateChanged)
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY nameTextChanged)
    Q_PROPERTY(QString nameFieldLabel READ nameFieldLabel NOTIFY stateChanged)
    Q_PROPERTY(QString saveButtonText READ saveButtonText NOTIFY stateChanged)
    Q_PROPERTY(bool canSaveProfile READ canSaveProfile NOTIFY stateChanged)
    Q_PROPERTY(QString profilesError READ profilesError NOTIFY stateChanged)

    // The playlist step.
    Q_PROPERTY(QString linkText READ linkText WRITE setLinkText NOTIFY linkTextChanged)
    Q_PROPERTY(bool probing READ probing NOTIFY stateChanged)
    Q_PROPERTY(bool hasProbeResult READ hasProbeResult NOTIFY stateChanged)
    Q_PROPERTY(QVariant probeResult READ probeResultValue NOTIFY stateChanged)
    Q_PROPERTY(QString probeCardText READ probeCardText NOTIFY stateChanged)
    Q_PROPERTY(QString listError READ listError NOTIFY stateChanged)
    Q_PROPERTY(telvora::ImportController *importer READ importer CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool jobShown READ jobShown NOTIFY stateChanged)
    Q_PROPERTY(bool canProbe READ canProbe NOTIFY stateChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY stateChanged)
    Q_PROPERTY(QString jobState READ jobState NOTIFY stateChanged)
    Q_PROPERTY(QVariantList statusRows READ statusRows NOTIFY stateChanged)

public:
    enum class Step { Profiles, List };
    Q_ENUM(Step)

    struct Services {
        std::shared_ptr<const OnboardingProfileService> profiles;
        std::shared_ptr<const AuthService> auth;
        std::shared_ptr<const ImportService> import;
        std::function<QCoro::Task<OnboardingM3uProbeResult>(QString link)> probe;
    };
    static Services defaultServices();

    explicit OnboardingFlowController(QObject *parent = nullptr);
    OnboardingFlowController(Services services, QObject *parent = nullptr);
    ~OnboardingFlowController() override;

    // Reads the arguments once: later calls change nothing.
    Q_INVOKABLE void start(const QVariant &session, bool startAtList);
    void start(const AuthSessionModel &session, bool startAtList);
    // Ends the flow: the import controller with its timer goes, and answers
    // that come afterwards change nothing.
    Q_INVOKABLE void dispose();

    const std::optional<AuthSessionModel> &session() const { return m_session; }
    QVariant sessionValue() const;
    Step step() const { return m_step; }
    bool busy() const { return m_busy; }

    QVariantList profileList() const;
    int profileCount() const;
    qint64 chosenProfileId() const { return m_chosen ? m_chosen->id : 0; }
    const std::optional<ProfileModel> &chosenProfile() const { return m_chosen; }
    bool editing() const { return m_editing.has_value(); }
    int maxProfiles() const { return m_maxProfiles; }
    QString quotaText() const;
    double quotaProgress() const;
    bool atProfileLimit() const;
    const QString &nameText() const { return m_nameText; }
    void setNameText(const QString &text);
    QString nameFieldLabel() const;
    QString saveButtonText() const;
    bool canSaveProfile() const;
    const QString &profilesError() const { return m_profilesError; }

    const QString &linkText() const { return m_linkText; }
    void setLinkText(const QString &text);
    bool probing() const { return m_probing; }
    bool hasProbeResult() const { return m_probeResult.has_value(); }
    const std::optional<OnboardingM3uProbeResult> &probeResult() const { return m_probeResult; }
    QVariant probeResultValue() const;
    QString probeCardText() const;
    const QString &listError() const { return m_listError; }
    ImportController *importer() const { return m_import; }
    bool running() const;
    bool jobShown() const;
    bool canProbe() const;
    bool canImport() const;
    // "failed", "finished", "running" or "" (no job) for the status card.
    QString jobState() const;
    // The status card's rows: {label, value} maps.
    QVariantList statusRows() const;

    // The user's actions.
    Q_INVOKABLE void chooseProfile(qint64 profileId);
    Q_INVOKABLE void editProfile(qint64 profileId);
    Q_INVOKABLE void saveProfile();
    // After the user confirmed the deletion.
    Q_INVOKABLE void deleteProfile(qint64 profileId);
    Q_INVOKABLE void continueToList();
    Q_INVOKABLE void probeList();
    Q_INVOKABLE void importList();
    Q_INVOKABLE void finishOnboarding();

    // The same, awaitable by tests.
    QCoro::Task<> _saveProfile();
    QCoro::Task<> _deleteProfile(qint64 profileId);
    QCoro::Task<> _continueToList();
    QCoro::Task<> _probeList();
    QCoro::Task<> _importList();
    QCoro::Task<> _loadInitialImportStatus();

    // The text a failure shows in the flow.
    static QString _friendly(const Failure &failure);
    // The probe card's lines under its title.
    static QString probeCardLines(const OnboardingM3uProbeResult &result);
    // The status card's label for a job status (compared in lower case).
    static QString statusLabel(const QString &status);

Q_SIGNALS:
    void sessionChanged();
    void stepChanged();
    void stateChanged();
    void nameTextChanged();
    void linkTextChanged();
    // The onboarding ended: the finished session (an AuthSessionModel).
    void completed(const QVariant &session);

private:
    std::optional<ProfileModel> _profileById(qint64 id) const;
    // A profile action refused before any request, with its reason.
    void _refuse(const QString &error);
    // A profile action starts: busy, no error shown.
    void _beginProfileAction();
    void _applyMutation(const OnboardingProfileMutationResult &result, const std::optional<QString> &savedName);
    bool _alive() const { return !m_disposed; }

    Services m_services;
    std::optional<AuthSessionModel> m_session;
    bool m_started = false;
    bool m_disposed = false;
    Step m_step = Step::Profiles;
    std::optional<ProfileModel> m_chosen;
    std::optional<ProfileModel> m_editing;
    int m_maxProfiles = OnboardingProfileService::defaultMaxProfiles;
    bool m_busy = false;
    QString m_profilesError;
    QString m_nameText;

    QString m_linkText;
    bool m_probing = false;
    quint64 m_probeGeneration = 0;
    std::optional<OnboardingM3uProbeResult> m_probeResult;
    QString m_listError;
    // The list error came from a failed read of a job that is followed all
    // the same; it goes with that error.
    bool m_listErrorPasses = false;
    ImportController *m_import;
    TaskScope m_tasks;
};

} // namespace telvora
