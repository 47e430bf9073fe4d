#pragma once

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/catalog/LoadFuture.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/settings/AccountSettingsModel.h"
#include "service/auth/AuthService.h"
#include "service/settings/AccountSettingsService.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;
class HomeScreenController;

// What a settings overlay's changes apply to: its current session and the
// account's profile quota, and who hears of each saved profile change. Shared
// between the overlay and the requests it started, so that an answer that
// comes after the overlay has closed still patches and stores the session
// (and tells the home, when it is still there) without touching the overlay.
struct SettingsSessionState {
    AuthSessionModel session;
    int profileQuota = AccountSettingsModel::defaultMaxProfiles;
    std::function<void(const AuthSessionModel &)> onSessionChanged;
};

// The settings overlay of a signed-in user: the account's data with the
// e-mail validation, the profiles with their avatars, and the password, over
// the blurred home.
//
// Everything the overlay shows comes from here: the body (the first read
// loading, its failure, or the shown settings, which a reload keeps on
// screen until its answer arrives), the current tab, the one message line,
// the eight text fields, a busy flag per action (a second start while one
// runs is ignored), the e-mail code's countdown on the program's clock, and
// the profile editor with its eight generated avatars.
//
// Identity and e-mail changes replace the session's account; profile changes
// replace its profiles (keeping, renewing or dropping the selected one), and
// each is stored before the screen follows; profile changes are then handed
// to the home (`sessionTarget`). A switch to another profile replaces every
// route with a new home of the returned session, one switch at a time.
//
// Created by the overlay with the session, the home and the navigator; ends
// with it. The overlay's own continuations end then, while the requests run
// on to their end and store what they bring (see SettingsSessionState). UI
// thread only.
class SettingsViewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The session the overlay opens with (read once, at the first set).
    Q_PROPERTY(QVariant session READ openingSessionValue WRITE setSessionValue NOTIFY openingSessionChanged)
    // The overlay's current session: what closing returns.
    Q_PROPERTY(QVariant currentSession READ currentSessionValue NOTIFY currentSessionChanged)
    Q_PROPERTY(telvora::HomeScreenController *sessionTarget READ sessionTarget WRITE setSessionTarget NOTIFY
                   sessionTargetChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(telvora::NavigatorRoute *route READ route WRITE setRoute NOTIFY routeChanged)

    Q_PROPERTY(telvora::LoadFuture *future READ future CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(Tab currentTab READ currentTab WRITE selectTab NOTIFY currentTabChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY messageChanged)

    // The text fields keep at most their text_limits (core/TextLimits.h):
    // an edit beyond is cut, and the field told again what stays.
    Q_PROPERTY(QString ownerName READ ownerName WRITE setOwnerName NOTIFY ownerNameChanged)
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY loginChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    // Digits only, at most six: whatever else is typed is dropped.
    Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY emailCodeChanged)
    Q_PROPERTY(QString profileName READ profileName WRITE setProfileName NOTIFY profileNameChanged)
    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY currentPasswordChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)

    // The shown settings (empty before the first answer).
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY shownChanged)
    Q_PROPERTY(QVariantList profiles READ profilesValue NOTIFY shownChanged)
    Q_PROPERTY(int shownMaxProfiles READ shownMaxProfiles NOTIFY shownChanged)
    // -1 when no profile is the current one.
    Q_PROPERTY(qint64 shownSelectedProfileId READ shownSelectedProfileIdValue NOTIFY shownChanged)
    Q_PROPERTY(QString profileCountText READ profileCountText NOTIFY shownChanged)
    Q_PROPERTY(bool quotaReached READ quotaReached NOTIFY shownChanged)
    Q_PROPERTY(bool canAddProfile READ canAddProfile NOTIFY addProfileChanged)
    Q_PROPERTY(int profileQuota READ profileQuota NOTIFY profileQuotaChanged)

    Q_PROPERTY(bool savingIdentity READ savingIdentity NOTIFY busyChanged)
    Q_PROPERTY(bool changingPassword READ changingPassword NOTIFY busyChanged)
    Q_PROPERTY(bool sendingCode READ sendingCode NOTIFY busyChanged)
    Q_PROPERTY(bool confirmingCode READ confirmingCode NOTIFY busyChanged)
    Q_PROPERTY(bool savingProfile READ savingProfile NOTIFY busyChanged)
    // A profile switch is on its way; a second one is ignored meanwhile.
    Q_PROPERTY(bool switchingProfile READ switchingProfile NOTIFY switchingProfileChanged)

    Q_PROPERTY(bool codeSent READ codeSent NOTIFY codeChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY codeChanged)
    Q_PROPERTY(bool codeExpired READ codeExpired NOTIFY codeChanged)
    Q_PROPERTY(double codeProgress READ codeProgress NOTIFY codeChanged)
    Q_PROPERTY(QString codeExpiryText READ codeExpiryText NOTIFY codeChanged)
    // The code field and "Validar" take input.
    Q_PROPERTY(bool codeInputEnabled READ codeInputEnabled NOTIFY codeInputEnabledChanged)

    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorChanged)
    // The profile in edit, or undefined while a new one is made.
    Q_PROPERTY(QVariant editingProfile READ editingProfileValue NOTIFY editorChanged)
    Q_PROPERTY(bool editingExisting READ editingExisting NOTIFY editorChanged)
    Q_PROPERTY(QStringList avatarOptions READ avatarOptions NOTIFY avatarOptionsChanged)
    // Empty for none.
    Q_PROPERTY(QString selectedAvatar READ selectedAvatarText NOTIFY selectedAvatarChanged)
    Q_PROPERTY(int avatarShuffleCounter READ avatarShuffleCounter NOTIFY avatarOptionsChanged)

    // The profile the delete dialog asks about, or undefined.
    Q_PROPERTY(QVariant pendingDeletion READ pendingDeletionValue NOTIFY pendingDeletionChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY pendingDeletionChanged)

    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(double wideLayoutMinWidth READ wideLayoutMinWidth CONSTANT)
    Q_PROPERTY(int codeLifetimeSeconds READ codeLifetimeSeconds CONSTANT)

public:
    enum class Body {
        Loading, // the first read, or one after a failed read
        Error,   // the read failed
        Content, // the shown settings, also while a newer read runs
    };
    Q_ENUM(Body)

    enum class Tab {
        Identity, // "Dados da conta"
        Profiles, // "Perfis"
        Password, // "Senha"
    };
    Q_ENUM(Tab)

    struct Services {
        std::shared_ptr<const AccountSettingsService> settings;
        std::shared_ptr<const AuthService> auth;
        static Services real();
    };
    using ServicesFactory = std::function<Services()>;
    // What every overlay made from QML asks the backend with (tests install
    // their own; an empty function puts back the real services).
    static void setServicesFactory(ServicesFactory factory);

    explicit SettingsViewController(QObject *parent = nullptr);
    explicit SettingsViewController(Services services, QObject *parent = nullptr);
    ~SettingsViewController() override;

    QVariant openingSessionValue() const;
    // The first session given starts the overlay: it becomes the current
    // session and the first read starts. Later ones are ignored.
    void setSessionValue(const QVariant &session);
    void setSession(const AuthSessionModel &session);
    const AuthSessionModel &currentSession() const { return m_state->session; }
    QVariant currentSessionValue() const;
    bool isStarted() const { return m_openingSession.has_value(); }
    bool isEnded() const { return m_ended; }

    HomeScreenController *sessionTarget() const { return m_sessionTarget; }
    void setSessionTarget(HomeScreenController *target);
    // Receives the session after each saved profile change (instead of, or
    // besides, the home), also after the overlay has gone.
    void setSessionChangedHandler(std::function<void(const AuthSessionModel &)> handler);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    NavigatorRoute *route() const { return m_route; }
    void setRoute(NavigatorRoute *route);

    LoadFuture *future() const { return m_future; }
    Body body() const;
    Tab currentTab() const { return m_tab; }
    QString message() const { return m_message.value_or(QString()); }
    bool hasMessage() const { return m_message.has_value(); }
    const std::optional<AccountSettingsModel> &shown() const { return m_shown; }

    QString ownerName() const { return m_ownerName; }
    void setOwnerName(const QString &text);
    QString login() const { return m_login; }
    void setLogin(const QString &text);
    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString emailCode() const { return m_emailCode; }
    void setEmailCode(const QString &text);
    QString profileName() const { return m_profileName; }
    void setProfileName(const QString &text);
    QString currentPassword() const { return m_currentPassword; }
    void setCurrentPassword(const QString &text);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &text);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString &text);

    bool emailVerified() const { return m_shown && m_shown->account.emailVerified; }
    QVariantList profilesValue() const;
    int shownMaxProfiles() const;
    std::optional<qint64> shownSelectedProfileId() const;
    qint64 shownSelectedProfileIdValue() const { return shownSelectedProfileId().value_or(-1); }
    QString profileCountText() const;
    bool quotaReached() const;
    bool canAddProfile() const { return !m_savingProfile && !quotaReached(); }
    int profileQuota() const { return m_state->profileQuota; }

    bool savingIdentity() const { return m_savingIdentity; }
    bool changingPassword() const { return m_changingPassword; }
    bool sendingCode() const { return m_sendingCode; }
    bool confirmingCode() const { return m_confirmingCode; }
    bool savingProfile() const { return m_savingProfile; }
    bool switchingProfile() const { return m_switchingProfile; }

    bool codeSent() const { return m_codeSent; }
    int secondsLeft() const { return m_secondsLeft; }
    bool codeExpired() const { return m_secondsLeft <= 0; }
    double codeProgress() const;
    QString codeExpiryText() const;
    bool codeInputEnabled() const { return !m_confirmingCode && !codeExpired(); }
    bool isCountdownRunning() const;

    bool editorOpen() const { return m_editorOpen; }
    const std::optional<ProfileModel> &editingProfile() const { return m_editingProfile; }
    QVariant editingProfileValue() const;
    bool editingExisting() const { return m_editingProfile.has_value(); }
    QStringList avatarOptions() const { return m_avatarOptions; }
    const std::optional<QString> &selectedAvatar() const { return m_selectedAvatar; }
    QString selectedAvatarText() const { return m_selectedAvatar.value_or(QString()); }
    int avatarShuffleCounter() const { return m_shuffleCounter; }

    QVariant pendingDeletionValue() const;
    const std::optional<ProfileModel> &pendingDeletion() const { return m_pendingDeletion; }
    QString deleteQuestion() const;

    QString versionText() const;
    double wideLayoutMinWidth() const;
    int codeLifetimeSeconds() const;

    // "Atualizar" and the error view's retry: clears the message and reads
    // the settings again; the identity fields follow the answer.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void selectTab(telvora::SettingsViewController::Tab tab);

    Q_INVOKABLE void saveIdentity();
    Q_INVOKABLE void sendEmailValidationCode();
    Q_INVOKABLE void confirmEmailValidationCode();
    Q_INVOKABLE void changePassword();

    Q_INVOKABLE void startCreateProfile();
    Q_INVOKABLE void startEditProfile(const QVariant &profile);
    void startEditProfile(const ProfileModel &profile);
    Q_INVOKABLE void shuffleProfileAvatars();
    Q_INVOKABLE void selectProfileAvatar(const QString &address);
    Q_INVOKABLE void cancelProfileEdit();
    Q_INVOKABLE void saveProfile();
    // A card's bin: asks (pendingDeletion) unless a profile change runs.
    Q_INVOKABLE void confirmDeleteProfile(const QVariant &profile);
    void confirmDeleteProfile(const ProfileModel &profile);
    // The dialog's answer: "Excluir" deletes; "Cancelar" or closing it any
    // other way sends nothing.
    Q_INVOKABLE void answerDeleteProfile(bool confirmed);
    // A card's tap: another profile of the account becomes the current one
    // and a new home replaces every route. Ignored for the current profile,
    // while a profile change runs, and while another switch is on its way.
    Q_INVOKABLE void selectProfile(const QVariant &profile);
    void selectProfile(const ProfileModel &profile);

    // Closes the overlay's route with the current session as its result.
    Q_INVOKABLE void closeSettings();

    // Ends every continuation of the overlay; requests already sent run on
    // and store their result. Idempotent.
    void end();

Q_SIGNALS:
    void openingSessionChanged();
    void currentSessionChanged();
    void sessionTargetChanged();
    void navigatorChanged();
    void routeChanged();
    void bodyChanged();
    void currentTabChanged();
    void messageChanged();
    void ownerNameChanged();
    void loginChanged();
    void emailChanged();
    void emailCodeChanged();
    void profileNameChanged();
    void currentPasswordChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();
    void shownChanged();
    void addProfileChanged();
    void profileQuotaChanged();
    void busyChanged();
    void switchingProfileChanged();
    void codeChanged();
    void codeInputEnabledChanged();
    void editorChanged();
    void avatarOptionsChanged();
    void selectedAvatarChanged();
    void pendingDeletionChanged();
    // The name field should take the focus (the editor opened).
    void profileNameFocusRequested();

private:
    // Every change of the overlay's state ends here: the avatar options
    // follow the name field and the edited profile (typing alone does not
    // move them) and the derived flags tell QML when they changed.
    template<typename Change>
    void _change(Change change);
    void _refreshAvatarOptions();

    QCoro::Task<> _load(quint64 ticket);
    QCoro::Task<> _saveIdentity(quint64 generation);
    QCoro::Task<> _sendEmailValidationCode();
    QCoro::Task<> _confirmEmailValidationCode(quint64 generation);
    QCoro::Task<> _changePassword();
    QCoro::Task<> _saveProfile(quint64 generation, QString name);
    QCoro::Task<> _deleteProfile(quint64 generation, ProfileModel profile);
    QCoro::Task<> _selectProfile(ProfileModel profile);

    // Not closed nor ended: what a late answer may still change on screen.
    bool _isShown() const;
    // Started and not ended: actions are taken.
    bool _isLive() const { return isStarted() && !m_ended; }
    void _setMessage(std::optional<QString> message);
    void _setShown(AccountSettingsModel shown);
    void _setQuota(int quota);
    // Shows the current session's account, profiles and quota (after a
    // change), no new read.
    void _showCurrentSession();
    void _resetCode();
    void _startEmailCodeCountdown();
    void _countdownTick();
    void _applyProfileMutation(const QString &successMessage);
    void _closeEditor();
    QStringList _currentAvatarOptions() const;
    std::optional<QString> _firstAvatarOption() const;
    // Keeps at most `maxLength` of an edit (text_limits, core/TextLimits.h).
    void _setText(QString &field, const QString &text, qsizetype maxLength,
                  void (SettingsViewController::*changed)());

    Services m_services;
    std::optional<AuthSessionModel> m_openingSession;
    std::shared_ptr<SettingsSessionState> m_state;
    QPointer<HomeScreenController> m_sessionTarget;
    std::function<void(const AuthSessionModel &)> m_sessionChangedHandler;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_route;
    bool m_ended = false;

    LoadFuture *m_future;
    std::optional<AccountSettingsModel> m_shown;
    Tab m_tab = Tab::Identity;
    std::optional<QString> m_message;

    QString m_ownerName;
    QString m_login;
    QString m_email;
    QString m_emailCode;
    QString m_profileName;
    QString m_currentPassword;
    QString m_newPassword;
    QString m_confirmPassword;

    bool m_savingIdentity = false;
    bool m_changingPassword = false;
    bool m_sendingCode = false;
    bool m_confirmingCode = false;
    bool m_savingProfile = false;
    bool m_switchingProfile = false;

    bool m_codeSent = false;
    int m_secondsLeft = 0;
    ClockTimer *m_countdown = nullptr;

    bool m_editorOpen = false;
    std::optional<ProfileModel> m_editingProfile;
    std::optional<QString> m_selectedAvatar;
    int m_shuffleCounter = 0;
    QStringList m_avatarOptions;
    std::optional<ProfileModel> m_pendingDeletion;

    TaskScope m_tasks;
};

} // namespace telvora
