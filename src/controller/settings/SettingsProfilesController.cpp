/*
 * Runs the profile list, the editor, the delete question and the profile switch for QML. Actions
 * that alter the editor or send a request check their guards first, then work inside _change(),
 * which reports to the host; settle() later brings the derived values up to date. Requests run as
 * coroutines in m_tasks and look at ended() after the wait, before they touch a member. A busy
 * flag goes up before its task starts and keeps a second one out. Session and quota live in
 * m_state, shared with storeProfileChange(), while the shown profiles come from the host.
 */
#include "controller/settings/SettingsProfilesController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/home/HomeScreenController.h"
#include "controller/settings/SettingsRules.h"
#include "core/AppConfig.h"
#include "core/TextLimits.h"
#include "model/catalog/OptionalVariant.h"
#include "service/session/SessaoService.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "telvora.settings")

// Selects the profile and, once the server has, puts a new home of the
// returned session in place of every route. The stored session already
// belongs to the new profile by then, so the home is replaced even when the
// overlay closed meanwhile, as long as the home that opened it is still
// there (a sign-out or another switch replaced it otherwise).
QCoro::Task<AuthSessionModel> switchProfile(std::shared_ptr<const AuthService> auth, ProfileModel profile,
                                            QPointer<SettingsProfilesController> tab, bool openedByHome,
                                            QPointer<HomeScreenController> home,
                                            QPointer<Navigator> navigator)
{
    // Everything used from here on came in by value, as a shared or guarded pointer, because this
    // coroutine can run on after the tab has ended. A failed request throws at this point, so the
    // routes stay untouched.
    AuthSessionModel renewed = co_await auth->selectProfile(std::move(profile));
    const bool overlayShown = tab && tab->isShown();
    const bool homeStays = openedByHome && home;
    // One reason is enough. With the overlay closed and its home gone too, the renewed session is
    // returned but no route changes.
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

SettingsProfilesController::SettingsProfilesController(SettingsTabHost &host,
                                                       std::shared_ptr<const AccountSettingsService> settings,
                                                       std::shared_ptr<const AuthService> auth,
                                                       std::shared_ptr<SettingsSessionState> state,
                                                       QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_settings(std::move(settings))
    , m_auth(std::move(auth))
    , m_state(std::move(state))
{
    // Takes the real starting value, so the first settle() emits only when the flag has moved
    // since. This already asks the host for its shown settings, so the host must be able to answer
    // shown() when it builds this tab.
    m_canAddTold = canAddProfile();
}

SettingsProfilesController::~SettingsProfilesController()
{
    end();
}

void SettingsProfilesController::end()
{
    if (m_ended)
        return;
    // Set before the tasks end, so that whatever runs from here on finds isShown() and _isLive()
    // false.
    m_ended = true;
    m_tasks.end();
}

// Runs the change at once, then tells the host. A return inside the passed lambda leaves only the
// lambda, so the host hears of refused changes as well, such as a message about the quota. Since
// the lambda is finished before this returns, callers may capture locals by reference.
template<typename Change>
void SettingsProfilesController::_change(Change change)
{
    change();
    m_host.changed();
}

// canAddProfile() is derived from the saving flag and the shown settings and has no setter that
// could emit, so it is compared here with what QML last heard. The new value is kept before the
// signal, so a slot that leads back here finds nothing left to tell.
void SettingsProfilesController::settle()
{
    _refreshAvatarOptions();
    if (canAddProfile() != m_canAddTold) {
        m_canAddTold = canAddProfile();
        Q_EMIT addProfileChanged();
    }
}

// Computed afresh from the login, the name field, the edited id and the shuffle counter. With no
// edited profile the id is left out and the seed carries "novo" in its place.
QStringList SettingsProfilesController::_currentAvatarOptions() const
{
    const std::optional<qint64> editedId = m_editingProfile ? std::optional<qint64>(m_editingProfile->id)
                                                            : std::nullopt;
    return settings_view::avatarOptions(AppConfig::current().avatarBaseUrl, m_state->session.account.login,
                                        m_profileName, editedId, m_shuffleCounter);
}

// Emits only for a list that differs, so bindings are not run again after unrelated changes. The
// shuffle counter property relies on this signal too, as the counter is part of every address.
void SettingsProfilesController::_refreshAvatarOptions()
{
    QStringList options = _currentAvatarOptions();
    if (options == m_avatarOptions)
        return;
    m_avatarOptions = std::move(options);
    Q_EMIT avatarOptionsChanged();
}

// Does not read m_avatarOptions, which still holds the list from before the running change until
// settle() comes. value(0) gives an empty string for an empty list instead of asserting.
std::optional<QString> SettingsProfilesController::_firstAvatarOption() const
{
    return _currentAvatarOptions().value(0);
}

void SettingsProfilesController::setQuota(int quota)
{
    if (quota == m_state->profileQuota)
        return;
    m_state->profileQuota = quota;
    Q_EMIT profileQuotaChanged();
}

void SettingsProfilesController::setProfileName(const QString &text)
{
    // The typed text is passed on beside the cut one, so takeEdit() can tell an edit that was
    // shortened from one that changed nothing. No _change() here: typing must not move the avatar
    // options.
    const QString kept = text_limits::bounded(text, text_limits::name);
    if (text_limits::takeEdit(m_profileName, text, kept) != text_limits::Edit::Same)
        Q_EMIT profileNameChanged();
}

// --- the shown profiles ------------------------------------------------------

QVariantList SettingsProfilesController::profilesValue() const
{
    QVariantList list;
    const std::optional<AccountSettingsModel> &shown = m_host.shown();
    if (!shown)
        return list;
    for (const ProfileModel &profile : shown->profiles)
        list.append(QVariant::fromValue(profile));
    return list;
}

int SettingsProfilesController::shownMaxProfiles() const
{
    const std::optional<AccountSettingsModel> &shown = m_host.shown();
    return shown ? shown->maxProfiles : AccountSettingsModel::defaultMaxProfiles;
}

std::optional<qint64> SettingsProfilesController::shownSelectedProfileId() const
{
    const std::optional<AccountSettingsModel> &shown = m_host.shown();
    return shown ? shown->selectedProfileId : std::nullopt;
}

QString SettingsProfilesController::profileCountText() const
{
    const std::optional<AccountSettingsModel> &shown = m_host.shown();
    return settings_view::profileCountText(shown ? int(shown->profiles.size()) : 0, shownMaxProfiles());
}

// Uses >= because the limit can be lower than the count: 3 profiles under a limit of 2 still count
// as reached. Before the first answer, 0 is held against the default limit.
bool SettingsProfilesController::quotaReached() const
{
    const std::optional<AccountSettingsModel> &shown = m_host.shown();
    return (shown ? int(shown->profiles.size()) : 0) >= shownMaxProfiles();
}

QVariant SettingsProfilesController::editingProfileValue() const
{
    return m_editingProfile ? QVariant::fromValue(*m_editingProfile) : QVariant();
}

QVariant SettingsProfilesController::pendingDeletionValue() const
{
    return m_pendingDeletion ? QVariant::fromValue(*m_pendingDeletion) : QVariant();
}

QString SettingsProfilesController::deleteQuestion() const
{
    return m_pendingDeletion ? settings_view::deleteQuestion(m_pendingDeletion->name) : QString();
}

// --- the editor --------------------------------------------------------------

void SettingsProfilesController::startCreateProfile()
{
    if (!_isLive())
        return;
    _change([this] {
        // Judged by the session and its quota, not by the shown settings that quotaReached()
        // reads, so the refusal also works before the first answer is shown.
        if (m_state->session.profiles.size() >= m_state->profileQuota) {
            m_host.setMessage(settings_view::quotaLimitMessage(m_state->profileQuota));
            return;
        }
        // The order matters: edited profile, name and counter all go into the seed, so they must
        // be set before the first avatar option is computed. The raised counter gives each new
        // profile fresh avatars, even with the same empty name.
        m_editingProfile.reset();
        m_editorOpen = true;
        setProfileName(QString());
        ++m_shuffleCounter;
        m_selectedAvatar = _firstAvatarOption();
        Q_EMIT editorChanged();
        Q_EMIT selectedAvatarChanged();
        m_host.setMessage(std::nullopt);
        Q_EMIT profileNameFocusRequested();
    });
}

// QML hands back an entry of the profiles list as a QVariant. A value of another type is logged
// and dropped, and the tab stays as it was.
void SettingsProfilesController::startEditProfile(const QVariant &profile)
{
    if (const auto value = variantValue<ProfileModel>(profile))
        startEditProfile(*value);
    else
        qCWarning(lcSettings) << "not a profile; ignored";
}

void SettingsProfilesController::startEditProfile(const ProfileModel &profile)
{
    if (!_isLive() || m_savingProfile)
        return;
    _change([&] {
        // Profile and name come first, because the fallback avatar below is seeded with both. A
        // stored avatar wins over the generated ones and need not be among the options; the
        // shuffle counter stays as it is.
        m_editingProfile = profile;
        m_editorOpen = true;
        setProfileName(profile.name);
        if (profile.avatarUrl)
            m_selectedAvatar = settings_view::pngAvatarAddress(*profile.avatarUrl);
        else
            m_selectedAvatar = _firstAvatarOption();
        Q_EMIT editorChanged();
        Q_EMIT selectedAvatarChanged();
        m_host.setMessage(std::nullopt);
        Q_EMIT profileNameFocusRequested();
    });
}

void SettingsProfilesController::shuffleProfileAvatars()
{
    if (!_isLive() || m_savingProfile)
        return;
    _change([this] {
        ++m_shuffleCounter;
        // The choice moves to the first new option, since the old address would no longer be in
        // the list.
        m_selectedAvatar = _firstAvatarOption();
        Q_EMIT selectedAvatarChanged();
    });
}

void SettingsProfilesController::selectProfileAvatar(const QString &address)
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

// Resets the editor but does not report to the host, so it must be called inside a _change(). The
// shuffle counter is kept, and the next new profile counts on from it.
void SettingsProfilesController::_closeEditor()
{
    m_editingProfile.reset();
    m_editorOpen = false;
    setProfileName(QString());
    m_selectedAvatar.reset();
    Q_EMIT editorChanged();
    Q_EMIT selectedAvatarChanged();
}

void SettingsProfilesController::cancelProfileEdit()
{
    if (!_isLive())
        return;
    _change([this] {
        _closeEditor();
        m_host.setMessage(std::nullopt);
    });
}

// --- profile changes ---------------------------------------------------------

void SettingsProfilesController::saveProfile()
{
    if (!_isLive() || m_savingProfile)
        return;
    _change([this] {
        // The length is taken after trimming: " A " becomes "A", one code unit, and is refused,
        // while "Jo" passes.
        const QString name = m_profileName.trimmed();
        if (name.size() < settings_view::minProfileNameLength) {
            m_host.setMessage(QStringLiteral("Informe um nome de perfil."));
            return;
        }
        // A QCoro task runs at once up to its first suspension, so the flag must be up before the
        // start; set afterwards, it could overwrite the reset made at the end of _saveProfile().
        m_savingProfile = true;
        Q_EMIT busyChanged();
        m_host.setMessage(std::nullopt);
        // The generation is read now, before the request, so that the result is stored only if
        // this session is still the current one when the answer comes.
        m_tasks.start(_saveProfile(SessaoService::instance().generation(), name));
    });
}

QCoro::Task<> SettingsProfilesController::_saveProfile(quint64 generation, QString name)
{
    // Inputs are read before the wait, as the members can change during it. The local pointer
    // keeps the service alive as long as this frame.
    const std::shared_ptr<const AccountSettingsService> service = m_settings;
    const QString token = m_state->session.accessToken;
    const std::optional<QString> avatar = m_selectedAvatar && !m_selectedAvatar->isEmpty() ? m_selectedAvatar
                                                                                           : std::nullopt;
    // Remembered for the success message: cancelProfileEdit() is not held back by a running save
    // and may reset m_editingProfile before the answer.
    const bool creating = !m_editingProfile;
    QCoro::Task<ProfileMutationResult> request = creating
        ? service->createProfile(token, name, avatar)
        : service->updateProfile(token, m_editingProfile->id, name, avatar);
    auto changed = co_await m_tasks.attempt(
        settings_session::storeProfileChange(m_state, std::move(request), generation));
    // The tab may already be gone here, so no member may be used before this check.
    if (changed.ended())
        co_return;
    _change([&] {
        if (changed)
            _applyProfileMutation(creating ? QStringLiteral("Perfil criado com sucesso.")
                                           : QStringLiteral("Perfil atualizado com sucesso."));
        else
            m_host.setMessage(changed.failure().message());
        if (isShown()) {
            m_savingProfile = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsProfilesController::confirmDeleteProfile(const QVariant &profile)
{
    if (const auto value = variantValue<ProfileModel>(profile))
        confirmDeleteProfile(*value);
    else
        qCWarning(lcSettings) << "not a profile; ignored";
}

// Only asks; answerDeleteProfile() sends. It skips _change() because neither the avatar options
// nor canAddProfile() depend on the pending deletion.
void SettingsProfilesController::confirmDeleteProfile(const ProfileModel &profile)
{
    if (!_isLive() || m_savingProfile)
        return;
    m_pendingDeletion = profile;
    Q_EMIT pendingDeletionChanged();
}

void SettingsProfilesController::answerDeleteProfile(bool confirmed)
{
    if (!m_pendingDeletion)
        return;
    // Copied before the reset destroys it. Clearing it before anything else means a second answer,
    // for instance from the dialog closing after its button, finds nothing pending and sends
    // nothing.
    const ProfileModel profile = *m_pendingDeletion;
    m_pendingDeletion.reset();
    Q_EMIT pendingDeletionChanged();
    if (!confirmed || m_ended || m_savingProfile)
        return;
    _change([&] {
        m_savingProfile = true;
        Q_EMIT busyChanged();
        m_host.setMessage(std::nullopt);
        m_tasks.start(_deleteProfile(SessaoService::instance().generation(), profile));
    });
}

// Takes the profile by value, since the caller's local is gone once the task suspends. The wait
// and the ended() check follow _saveProfile().
QCoro::Task<> SettingsProfilesController::_deleteProfile(quint64 generation, ProfileModel profile)
{
    const std::shared_ptr<const AccountSettingsService> service = m_settings;
    QCoro::Task<ProfileMutationResult> request = service->deleteProfile(m_state->session.accessToken,
                                                                        profile.id);
    auto deleted = co_await m_tasks.attempt(
        settings_session::storeProfileChange(m_state, std::move(request), generation));
    if (deleted.ended())
        co_return;
    _change([&] {
        if (deleted)
            _applyProfileMutation(QStringLiteral("Perfil excluido com sucesso."));
        else
            m_host.setMessage(deleted.failure().message());
        if (isShown()) {
            m_savingProfile = false;
            Q_EMIT busyChanged();
        }
    });
}

void SettingsProfilesController::_applyProfileMutation(const QString &successMessage)
{
    // The session, the quota and the stored file already follow the change.
    m_host.tellSessionChanged();
    // Emitted directly, because storeProfileChange() has already written the new quota and
    // setQuota() would see no difference.
    Q_EMIT profileQuotaChanged();
    m_host.showCurrentSession();
    // Runs after a deletion too, so an open editor closes whichever profile it held.
    _closeEditor();
    m_host.setMessage(successMessage);
}

// --- the switch --------------------------------------------------------------

void SettingsProfilesController::selectProfile(const QVariant &profile)
{
    if (const auto value = variantValue<ProfileModel>(profile))
        selectProfile(*value);
    else
        qCWarning(lcSettings) << "not a profile; ignored";
}

void SettingsProfilesController::selectProfile(const ProfileModel &profile)
{
    if (!_isLive() || m_savingProfile || m_switchingProfile)
        return;
    // With no selected profile the empty optional equals no id, so any profile can be chosen.
    if (shownSelectedProfileId() == profile.id)
        return;
    _change([&] {
        m_host.setMessage(std::nullopt);
        m_switchingProfile = true;
        Q_EMIT switchingProfileChanged();
        m_tasks.start(_selectProfile(profile));
    });
}

QCoro::Task<> SettingsProfilesController::_selectProfile(ProfileModel profile)
{
    const std::shared_ptr<const AuthService> auth = m_auth;
    const QPointer<SettingsProfilesController> self(this);
    // Taken before the request, while the host can be asked; switchProfile() later works with
    // these guarded pointers alone.
    const QPointer<HomeScreenController> home = m_host.sessionTarget();
    const bool openedByHome = !home.isNull();
    QCoro::Task<AuthSessionModel> request = switchProfile(auth, std::move(profile), self, openedByHome, home,
                                                          m_host.navigator());
    auto switched = co_await m_tasks.attempt(std::move(request));
    if (switched.ended())
        co_return;
    // m_switchingProfile stays true on purpose, so no second switch can start before the queued
    // replacement runs.
    if (switched)
        co_return; // the new home replaces this overlay
    _change([&] {
        m_host.setMessage(switched.failure().message());
        m_switchingProfile = false;
        Q_EMIT switchingProfileChanged();
    });
}

} // namespace telvora
