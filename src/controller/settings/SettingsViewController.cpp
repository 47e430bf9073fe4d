#include "controller/settings/SettingsViewController.h"

#include "app/navigator/AppRoutes.h"
#include "controller/home/HomeScreenController.h"
#include "controller/settings/SettingsRules.h"
#include "core/AppConfig.h"
#include "core/Clock.h"
#include "core/TextLimits.h"
#include "model/catalog/OptionalVariant.h"
#include "service/api/ApiException.h"
#include "service/session/SessaoService.h"
#include "service/update/AppRelease.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "telvora.settings")

const QString sessionExpired = QStringLiteral("Sessao expirada.");

SettingsViewController::ServicesFactory &servicesFactory()
{
    static SettingsViewController::ServicesFactory factory;
    return factory;
}

SettingsViewController::Services madeServices()
{
    return servicesFactory() ? servicesFactory()() : SettingsViewController::Services::real();
}

// Stores the session of `state` once it has `account`. Runs in a frame of
// its own, so that it ends (and stores) even when the overlay that awaited it
// has gone. A sign-out since `generation` wins: nothing is stored then.
QCoro::Task<AccountModel> storeAccountChange(std::shared_ptr<SettingsSessionState> state,
                                             QCoro::Task<AccountModel> request, quint64 generation)
{
    AccountModel account = co_await std::move(request);
    AuthSessionModel next = account_settings::withAccount(state->session, account);
    state->session = next;
    const bool saved = co_await SessaoService::instance().saveIfCurrent(std::move(next), generation);
    if (!saved)
        throw ApiException(sessionExpired);
    co_return account;
}

// Stores the session of `state` with the profiles a change returned, sets
// the quota, and hands the stored session to whoever listens. Like
// storeAccountChange, it outlives the overlay.
QCoro::Task<ProfileMutationResult> storeProfileChange(std::shared_ptr<SettingsSessionState> state,
                                                      QCoro::Task<ProfileMutationResult> request,
                                                      quint64 generation)
{
    ProfileMutationResult result = co_await std::move(request);
    state->profileQuota = result.maxProfiles;
    AuthSessionModel next = account_settings::withProfiles(state->session, result);
    state->session = next;
    const bool saved = co_await SessaoService::instance().saveIfCurrent(next, generation);
    if (!saved)
        throw ApiException(sessionExpired);
    const auto listener = state->onSessionChanged;
    if (listener)
        listener(next);
    co_return result;
}

// Selects the profile and, once the server has, puts a new home of the
// returned session in place of every route. The stored session already
// belongs to the new profile by then, so the home is replaced even when the
// overlay closed meanwhile, as long as the home that opened it is still
// there (a sign-out or another switch replaced it otherwise).
QCoro::Task<AuthSessionModel> switchProfile(std::shared_ptr<const AuthService> auth, ProfileModel profile,
                                            QPointer<SettingsViewController> overlay, bool openedByHome,
                                            QPointer<HomeScreenController> home, QPointer<Navigator> navigator)
{
    AuthSessionModel renewed = co_await auth->selectProfile(std::move(profile));
    const bool overlayShown = overlay && !overlay->isEnded()
                              && (!overlay->route() || !overlay->route()->isCompleted());
    const bool homeStays = openedByHome && home;
    if (navigator && (overlayShown || homeStays)) {
        // The replacement ends the overlay (and this task's awaiter): it comes
        // on the next turn of the event loop.
        QMetaObject::invokeMethod(
            navigator.data(),
            [navigator, renewed] {
                if (navigator)
                    navigator->replaceAll(AppRoutes::home(),
                                          {{QStringLiteral("session"), QVariant::fromValue(renewed)}},
                                          RouteOptions{});
            },
            Qt::QueuedConnection);
    }
    co_return renewed;
}

} // namespace

SettingsViewController::Services SettingsViewController::Services::real()
{
    return Services{std::make_shared<const AccountSettingsService>(), std::make_shared<const AuthService>()};
}

void SettingsViewController::setServicesFactory(ServicesFactory factory)
{
    servicesFactory() = std::move(factory);
}

SettingsViewController::SettingsViewController(QObject *parent)
    : SettingsViewController(madeServices(), parent)
{
}

SettingsViewController::SettingsViewController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_state(std::make_shared<SettingsSessionState>())
    , m_future(new LoadFuture(this))
{
    m_countdown = Clock::instance().createTimer(this);
    m_countdown->setSingleShot(false);
    connect(m_countdown, &ClockTimer::timeout, this, &SettingsViewController::_countdownTick);
    connect(m_future, &LoadFuture::statusChanged, this, &SettingsViewController::bodyChanged);
}

SettingsViewController::~SettingsViewController()
{
    end();
}

void SettingsViewController::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_countdown->stop();
    m_tasks.end();
}

// --- inputs ------------------------------------------------------------------

QVariant SettingsViewController::openingSessionValue() const
{
    return m_openingSession ? QVariant::fromValue(*m_openingSession) : QVariant();
}

void SettingsViewController::setSessionValue(const QVariant &session)
{
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
}

void SettingsViewController::setSession(const AuthSessionModel &session)
{
    if (isStarted() || m_ended)
        return;
    m_openingSession = session;
    m_state->session = session;
    Q_EMIT openingSessionChanged();
    Q_EMIT currentSessionChanged();
    _change([] {});
    reload();
}

QVariant SettingsViewController::currentSessionValue() const
{
    return isStarted() ? QVariant::fromValue(m_state->session) : QVariant();
}

void SettingsViewController::setSessionTarget(HomeScreenController *target)
{
    if (m_sessionTarget == target)
        return;
    m_sessionTarget = target;
    setSessionChangedHandler(m_sessionChangedHandler);
    Q_EMIT sessionTargetChanged();
}

void SettingsViewController::setSessionChangedHandler(std::function<void(const AuthSessionModel &)> handler)
{
    m_sessionChangedHandler = handler;
    // Holds no pointer to the overlay: it may be called after it has gone.
    QPointer<HomeScreenController> home = m_sessionTarget;
    m_state->onSessionChanged = [home, handler](const AuthSessionModel &session) {
        if (home)
            home->setSession(session);
        if (handler)
            handler(session);
    };
}

void SettingsViewController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void SettingsViewController::setRoute(NavigatorRoute *route)
{
    if (m_route == route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
}

bool SettingsViewController::_isShown() const
{
    return !m_ended && (!m_route || !m_route->isCompleted());
}

// --- the overlay's state -----------------------------------------------------

template<typename Change>
void SettingsViewController::_change(Change change)
{
    const bool canAdd = canAddProfile();
    const bool codeInput = codeInputEnabled();
    change();
    _refreshAvatarOptions();
    if (canAdd != canAddProfile())
        Q_EMIT addProfileChanged();
    if (codeInput != codeInputEnabled())
        Q_EMIT codeInputEnabledChanged();
}

QStringList SettingsViewController::_currentAvatarOptions() const
{
    const std::optional<qint64> editedId =
        m_editingProfile ? std::optional<qint64>(m_editingProfile->id) : std::nullopt;
    return settings_view::avatarOptions(AppConfig::current().avatarBaseUrl, m_state->session.account.login,
                                        m_profileName, editedId, m_shuffleCounter);
}

void SettingsViewController::_refreshAvatarOptions()
{
    QStringList options = _currentAvatarOptions();
    if (options == m_avatarOptions)
        return;
    m_avatarOptions = std::move(options);
    Q_EMIT avatarOptionsChanged();
}

std::optional<QString> SettingsViewController::_firstAvatarOption() const
{
    return _currentAvatarOptions().value(0);
}

SettingsViewController::Body SettingsViewController::body() const
{
    if (m_future->isFailed())
        return Body::Error;
    return m_shown ? Body::Content : Body::Loading;
}

void SettingsViewController::selectTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT currentTabChanged();
    _change([] {});
}

void SettingsViewController::_setMessage(std::optional<QString> message)
{
    if (message == m_message)
        return;
    m_message = std::move(message);
    Q_EMIT messageChanged();
}

void SettingsViewController::_setShown(AccountSettingsModel shown)
{
    m_shown = std::move(shown);
    Q_EMIT shownChanged();
}

void SettingsViewController::_setQuota(int quota)
{
    if (quota == m_state->profileQuota)
        return;
    m_state->profileQuota = quota;
    Q_EMIT profileQuotaChanged();
}

void SettingsViewController::_setText(QString &field, const QString &text, qsizetype maxLength,
                                      void (SettingsViewController::*changed)())
{
    if (text_limits::takeEdit(field, text, text_limits::bounded(text, maxLength)) != text_limits::Edit::Same)
        Q_EMIT(this->*changed)();
}

void SettingsViewController::setOwnerName(const QString &text)
{
    _setText(m_ownerName, text, text_limits::name, &SettingsViewController::ownerNameChanged);
}
void SettingsViewController::setLogin(const QString &text)
{
    _setText(m_login, text, text_limits::login, &SettingsViewController::loginChanged);
}
void SettingsViewController::setEmail(const QString &text)
{
    _setText(m_email, text, text_limits::email, &SettingsViewController::emailChanged);
}
void SettingsViewController::setProfileName(const QString &text)
{
    _setText(m_profileName, text, text_limits::name, &SettingsViewController::profileNameChanged);
}
void SettingsViewController::setCurrentPassword(const QString &text)
{
    _setText(m_currentPassword, text, text_limits::password, &SettingsViewController::currentPasswordChanged);
}
void SettingsViewController::setNewPassword(const QString &text)
{
    _setText(m_newPassword, text, text_limits::password, &SettingsViewController::newPasswordChanged);
}
void SettingsViewController::setConfirmPassword(const QString &text)
{
    _setText(m_confirmPassword, text, text_limits::password, &SettingsViewController::confirmPasswordChanged);
}

void SettingsViewController::setEmailCode(const QString &text)
{
    if (text_limits::takeEdit(m_emailCode, text, settings_view::codeFieldText(text)) != text_limits::Edit::Same)
        Q_EMIT emailCodeChanged();
}

QVariantList SettingsViewController::profilesValue() const
{
    QVariantList list;
    if (!m_shown)
        return list;
    for (const ProfileModel &profile : m_shown->profiles)
        list.append(QVariant::fromValue(profile));
    return list;
}

int SettingsViewController::shownMaxProfiles() const
{
    return m_shown ? m_shown->maxProfiles : AccountSettingsModel::defaultMaxProfiles;
}

std::optional<qint64> SettingsViewController::shownSelectedProfileId() const
{
    return m_shown ? m_shown->selectedProfileId : std::nullopt;
}

QString SettingsViewController::profileCountText() const
{
    return settings_view::profileCountText(m_shown ? int(m_shown->profiles.size()) : 0, shownMaxProfiles());
}

bool SettingsViewController::quotaReached() const
{
    return (m_shown ? int(m_shown->profiles.size()) : 0) >= shownMaxProfiles();
}

double SettingsViewController::codeProgress() const
{
    return settings_view::codeProgress(m_secondsLeft);
}

QString SettingsViewController::codeExpiryText() const
{
    return settings_view::codeExpiryText(m_secondsLeft);
}

bool SettingsViewController::isCountdownRunning() const
{
    return m_countdown->isActive();
}

QVariant SettingsViewController::editingProfileValue() const
{
    return m_editingProfile ? QVariant::fromValue(*m_editingProfile) : QVariant();
}

QVariant SettingsViewController::pendingDeletionValue() const
{
    return m_pendingDeletion ? QVariant::fromValue(*m_pendingDeletion) : QVariant();
}

QString SettingsViewController::deleteQuestion() const
{
    return m_pendingDeletion ? settings_view::deleteQuestion(m_pendingDeletion->name) : QString();
}

QString SettingsViewController::versionText() const
{
    const AppRelease release = AppRelease::builtIn();
    return settings_view::versionText(release.version, release.channel);
}

double SettingsViewController::wideLayoutMinWidth() const
{
    return settings_view::wideLayoutMinWidth;
}

int SettingsViewController::codeLifetimeSeconds() const
{
    return settings_view::emailCodeLifetimeSeconds;
}

// --- the read ----------------------------------------------------------------

void SettingsViewController::reload()
{
    if (!_isLive())
        return;
    _change([this] {
        _setMessage(std::nullopt);
        const quint64 ticket = m_future->begin();
        m_tasks.start(_load(ticket));
    });
}

QCoro::Task<> SettingsViewController::_load(quint64 ticket)
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    const QString token = m_state->session.accessToken;
    auto loaded = co_await m_tasks.attempt(service->load(token));
    if (loaded.ended() || !m_future->isCurrent(ticket))
        co_return;
    if (!loaded) {
        _change([&] {
            // A later read shows the loading view again, not these panels.
            m_shown.reset();
            Q_EMIT shownChanged();
            m_future->fail(ticket, loaded.failure());
        });
        co_return;
    }
    _change([&] {
        const AccountSettingsModel &settings = *loaded;
        setOwnerName(settings.account.ownerName.value_or(QString()));
        setLogin(settings.account.login);
        setEmail(settings.account.email.value_or(QString()));
        _setQuota(settings.maxProfiles);
        _setShown(settings);
        m_future->complete(ticket);
    });
}

void SettingsViewController::_showCurrentSession()
{
    // The session already holds what the change returned (account, or
    // profiles and quota).
    const AuthSessionModel &session = m_state->session;
    AccountSettingsModel shown;
    shown.account = session.account;
    shown.profiles = session.profiles;
    shown.maxProfiles = m_state->profileQuota;
    shown.selectedProfileId =
        session.selectedProfile ? std::optional<qint64>(session.selectedProfile->id) : std::nullopt;
    _setShown(std::move(shown));
    // A read still on its way is no longer the one shown.
    const quint64 ticket = m_future->begin();
    m_future->complete(ticket);
}

// --- account and password ----------------------------------------------------

void SettingsViewController::saveIdentity()
{
    if (!_isLive() || m_savingIdentity)
        return;
    _change([this] {
        m_savingIdentity = true;
        Q_EMIT busyChanged();
        _setMessage(std::nullopt);
        m_tasks.start(_saveIdentity(SessaoService::instance().generation()));
    });
}

QCoro::Task<> SettingsViewController::_saveIdentity(quint64 generation)
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    QCoro::Task<AccountModel> request =
        service->updateIdentity(m_state->session.accessToken, m_login, m_ownerName, m_email);
    auto saved = co_await m_tasks.attempt(storeAccountChange(m_state, std::move(request), generation));
    if (saved.ended())
        co_return;
    _change([&] {
        if (saved) {
            Q_EMIT currentSessionChanged();
            _showCurrentSession();
            _resetCode();
            _setMessage(QStringLiteral("Dados da conta atualizados."));
        } else {
            _setMessage(saved.failure().message());
        }
        if (_isShown()) {
            m_savingIdentity = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsViewController::_resetCode()
{
    m_countdown->stop();
    const bool changed = m_codeSent || m_secondsLeft != 0;
    m_codeSent = false;
    m_secondsLeft = 0;
    if (changed)
        Q_EMIT codeChanged();
    setEmailCode(QString());
}

void SettingsViewController::sendEmailValidationCode()
{
    if (!_isLive() || m_sendingCode)
        return;
    _change([this] {
        m_sendingCode = true;
        Q_EMIT busyChanged();
        _setMessage(std::nullopt);
        m_tasks.start(_sendEmailValidationCode());
    });
}

QCoro::Task<> SettingsViewController::_sendEmailValidationCode()
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    auto sent = co_await m_tasks.attempt(service->sendEmailValidationCode(m_state->session.accessToken));
    if (sent.ended())
        co_return;
    _change([&] {
        if (sent) {
            m_codeSent = true;
            m_secondsLeft = settings_view::emailCodeLifetimeSeconds;
            Q_EMIT codeChanged();
            _setMessage(QStringLiteral("Enviamos um codigo de validacao para seu email."));
            _startEmailCodeCountdown();
        } else {
            _setMessage(sent.failure().message());
        }
        if (_isShown()) {
            m_sendingCode = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsViewController::_startEmailCodeCountdown()
{
    m_countdown->stop();
    m_countdown->start(1000);
}

void SettingsViewController::_countdownTick()
{
    if (!_isShown()) {
        m_countdown->stop();
        return;
    }
    _change([this] {
        if (m_secondsLeft > 1) {
            --m_secondsLeft;
        } else {
            m_countdown->stop();
            m_secondsLeft = 0;
        }
        Q_EMIT codeChanged();
    });
}

void SettingsViewController::confirmEmailValidationCode()
{
    if (!_isLive() || m_confirmingCode)
        return;
    _change([this] {
        m_confirmingCode = true;
        Q_EMIT busyChanged();
        _setMessage(std::nullopt);
        m_tasks.start(_confirmEmailValidationCode(SessaoService::instance().generation()));
    });
}

QCoro::Task<> SettingsViewController::_confirmEmailValidationCode(quint64 generation)
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    QCoro::Task<AccountModel> request =
        service->confirmEmailValidationCode(m_state->session.accessToken, m_emailCode);
    auto confirmed = co_await m_tasks.attempt(storeAccountChange(m_state, std::move(request), generation));
    if (confirmed.ended())
        co_return;
    _change([&] {
        if (confirmed) {
            Q_EMIT currentSessionChanged();
            _showCurrentSession();
            _resetCode();
            _setMessage(QStringLiteral("Email validado com sucesso."));
        } else {
            _setMessage(confirmed.failure().message());
        }
        if (_isShown()) {
            m_confirmingCode = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsViewController::changePassword()
{
    if (!_isLive() || m_changingPassword)
        return;
    _change([this] {
        m_changingPassword = true;
        Q_EMIT busyChanged();
        _setMessage(std::nullopt);
        m_tasks.start(_changePassword());
    });
}

QCoro::Task<> SettingsViewController::_changePassword()
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    auto changed = co_await m_tasks.attempt(service->changePassword(m_state->session.accessToken,
                                                                    m_currentPassword, m_newPassword,
                                                                    m_confirmPassword));
    if (changed.ended())
        co_return;
    _change([&] {
        if (changed) {
            setCurrentPassword(QString());
            setNewPassword(QString());
            setConfirmPassword(QString());
            _setMessage(QStringLiteral("Senha alterada com sucesso."));
        } else {
            _setMessage(changed.failure().message());
        }
        if (_isShown()) {
            m_changingPassword = false;
            Q_EMIT busyChanged();
        }
    });
}

// --- profiles ----------------------------------------------------------------

void SettingsViewController::startCreateProfile()
{
    if (!_isLive())
        return;
    _change([this] {
        if (m_state->session.profiles.size() >= m_state->profileQuota) {
            _setMessage(settings_view::quotaLimitMessage(m_state->profileQuota));
            return;
        }
        m_editingProfile.reset();
        m_editorOpen = true;
        setProfileName(QString());
        ++m_shuffleCounter;
        m_selectedAvatar = _firstAvatarOption();
        Q_EMIT editorChanged();
        Q_EMIT selectedAvatarChanged();
        _setMessage(std::nullopt);
        Q_EMIT profileNameFocusRequested();
    });
}

void SettingsViewController::startEditProfile(const QVariant &profile)
{
    if (const auto value = variantValue<ProfileModel>(profile))
        startEditProfile(*value);
    else
        qCWarning(lcSettings) << "not a profile; ignored";
}

void SettingsViewController::startEditProfile(const ProfileModel &profile)
{
    if (!_isLive() || m_savingProfile)
        return;
    _change([&] {
        m_editingProfile = profile;
        m_editorOpen = true;
        setProfileName(profile.name);
        if (profile.avatarUrl)
            m_selectedAvatar = settings_view::pngAvatarAddress(*profile.avatarUrl);
        else
            m_selectedAvatar = _firstAvatarOption();
        Q_EMIT editorChanged();
        Q_EMIT selectedAvatarChanged();
        _setMessage(std::nullopt);
        Q_EMIT profileNameFocusRequested();
    });
}

void SettingsViewController::shuffleProfileAvatars()
{
    if (!_isLive() || m_savingProfile)
        return;
    _change([this] {
        ++m_shuffleCounter;
        m_selectedAvatar = _firstAvatarOption();
        Q_EMIT selectedAvatarChanged();
    });
}

void SettingsViewController::selectProfileAvatar(const QString &address)
{
    if (!_isLive() || m_savingProfile)
        return;
    _change([&] {
        if (m_selectedAvatar == address)
            return;
        m_selectedAvatar = address;
        Q_EMIT selectedAvatarChanged();
    });
}

void SettingsViewController::_closeEditor()
{
    m_editingProfile.reset();
    m_editorOpen = false;
    setProfileName(QString());
    m_selectedAvatar.reset();
    Q_EMIT editorChanged();
    Q_EMIT selectedAvatarChanged();
}

void SettingsViewController::cancelProfileEdit()
{
    if (!_isLive())
        return;
    _change([this] {
        _closeEditor();
        _setMessage(std::nullopt);
    });
}

void SettingsViewController::saveProfile()
{
    if (!_isLive() || m_savingProfile)
        return;
    _change([this] {
        const QString name = m_profileName.trimmed();
        if (name.size() < settings_view::minProfileNameLength) {
            _setMessage(QStringLiteral("Informe um nome de perfil."));
            return;
        }
        m_savingProfile = true;
        Q_EMIT busyChanged();
        _setMessage(std::nullopt);
        m_tasks.start(_saveProfile(SessaoService::instance().generation(), name));
    });
}

QCoro::Task<> SettingsViewController::_saveProfile(quint64 generation, QString name)
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    const QString token = m_state->session.accessToken;
    const std::optional<QString> avatar =
        m_selectedAvatar && !m_selectedAvatar->isEmpty() ? m_selectedAvatar : std::nullopt;
    const bool creating = !m_editingProfile;
    QCoro::Task<ProfileMutationResult> request =
        creating ? service->createProfile(token, name, avatar)
                 : service->updateProfile(token, m_editingProfile->id, name, avatar);
    auto changed = co_await m_tasks.attempt(storeProfileChange(m_state, std::move(request), generation));
    if (changed.ended())
        co_return;
    _change([&] {
        if (changed)
            _applyProfileMutation(creating ? QStringLiteral("Perfil criado com sucesso.")
                                                     : QStringLiteral("Perfil atualizado com sucesso."));
        else
            _setMessage(changed.failure().message());
        if (_isShown()) {
            m_savingProfile = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsViewController::confirmDeleteProfile(const QVariant &profile)
{
    if (const auto value = variantValue<ProfileModel>(profile))
        confirmDeleteProfile(*value);
    else
        qCWarning(lcSettings) << "not a profile; ignored";
}

void SettingsViewController::confirmDeleteProfile(const ProfileModel &profile)
{
    if (!_isLive() || m_savingProfile)
        return;
    m_pendingDeletion = profile;
    Q_EMIT pendingDeletionChanged();
}

void SettingsViewController::answerDeleteProfile(bool confirmed)
{
    if (!m_pendingDeletion)
        return;
    const ProfileModel profile = *m_pendingDeletion;
    m_pendingDeletion.reset();
    Q_EMIT pendingDeletionChanged();
    if (!confirmed || m_ended || m_savingProfile)
        return;
    _change([&] {
        m_savingProfile = true;
        Q_EMIT busyChanged();
        _setMessage(std::nullopt);
        m_tasks.start(_deleteProfile(SessaoService::instance().generation(), profile));
    });
}

QCoro::Task<> SettingsViewController::_deleteProfile(quint64 generation, ProfileModel profile)
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    QCoro::Task<ProfileMutationResult> request =
        service->deleteProfile(m_state->session.accessToken, profile.id);
    auto deleted = co_await m_tasks.attempt(storeProfileChange(m_state, std::move(request), generation));
    if (deleted.ended())
        co_return;
    _change([&] {
        if (deleted)
            _applyProfileMutation(QStringLiteral("Perfil excluido com sucesso."));
        else
            _setMessage(deleted.failure().message());
        if (_isShown()) {
            m_savingProfile = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsViewController::_applyProfileMutation(const QString &successMessage)
{
    // The session, the quota and the stored file already follow the change.
    Q_EMIT currentSessionChanged();
    Q_EMIT profileQuotaChanged();
    _showCurrentSession();
    _closeEditor();
    _setMessage(successMessage);
}

void SettingsViewController::selectProfile(const QVariant &profile)
{
    if (const auto value = variantValue<ProfileModel>(profile))
        selectProfile(*value);
    else
        qCWarning(lcSettings) << "not a profile; ignored";
}

void SettingsViewController::selectProfile(const ProfileModel &profile)
{
    if (!_isLive() || m_savingProfile || m_switchingProfile)
        return;
    if (shownSelectedProfileId() == profile.id)
        return;
    _change([&] {
        _setMessage(std::nullopt);
        m_switchingProfile = true;
        Q_EMIT switchingProfileChanged();
        m_tasks.start(_selectProfile(profile));
    });
}

QCoro::Task<> SettingsViewController::_selectProfile(ProfileModel profile)
{
    const std::shared_ptr<const AuthService> auth = m_services.auth;
    const QPointer<SettingsViewController> self(this);
    const bool openedByHome = !m_sessionTarget.isNull();
    QCoro::Task<AuthSessionModel> request =
        switchProfile(auth, std::move(profile), self, openedByHome, m_sessionTarget, m_navigator);
    auto switched = co_await m_tasks.attempt(std::move(request));
    if (switched.ended())
        co_return;
    if (switched)
        co_return; // the new home replaces this overlay
    _change([&] {
        _setMessage(switched.failure().message());
        m_switchingProfile = false;
        Q_EMIT switchingProfileChanged();
    });
}

void SettingsViewController::closeSettings()
{
    if (!isStarted() || !m_navigator || !m_route || m_route->isCompleted())
        return;
    m_navigator->remove(m_route, currentSessionValue());
}

} // namespace telvora
