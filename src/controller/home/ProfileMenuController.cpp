/*
 * Drives an account menu from hover reports and runs its two account actions. Hover changes go
 * through the two flags and one single-shot timer, which together decide when the panel closes.
 * The profile switch and the sign-out are coroutines held by m_tasks; each copies the navigator
 * and the service into locals before it waits, then replaces the routes on success. A failed
 * request leaves the routes untouched.
 */
#include "controller/home/ProfileMenuController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "core/Clock.h"
#include "model/catalog/OptionalVariant.h"

#include <QLoggingCategory>

#include <utility>

namespace telvora {

namespace {
Q_LOGGING_CATEGORY(lcProfileMenu, "telvora.home")
} // namespace

ProfileMenuController::ProfileMenuController(QObject *parent)
    : ProfileMenuController(std::make_shared<AuthService>(), parent)
{
}

ProfileMenuController::ProfileMenuController(std::shared_ptr<const AuthService> auth, QObject *parent)
    : QObject(parent)
    , m_auth(std::move(auth))
{
    m_closeTimer = Clock::instance().createTimer(this);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &ClockTimer::timeout, this, &ProfileMenuController::closeNow);
}

ProfileMenuController::~ProfileMenuController()
{
    // Stops both sources of late calls, the close timer and the waiting tasks, before the members
    // they use are destroyed.
    m_closeTimer->stop();
    m_tasks.end();
}

QVariant ProfileMenuController::sessionValue() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

void ProfileMenuController::setSessionValue(const QVariant &session)
{
    // A value that holds no session is ignored, so the property cannot clear a session once one is
    // set.
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
}

void ProfileMenuController::setSession(const AuthSessionModel &session)
{
    if (m_session && *m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void ProfileMenuController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

qint64 ProfileMenuController::selectedProfileIdValue() const
{
    return m_session && m_session->selectedProfile ? m_session->selectedProfile->id : -1;
}

bool ProfileMenuController::isClosing() const
{
    // A running timer is the whole closing state; no separate flag has to be kept in step with it.
    return m_closeTimer->isActive();
}

void ProfileMenuController::_setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}

void ProfileMenuController::_setSwitching(std::optional<qint64> profileId)
{
    if (profileId == m_switchingProfileId)
        return;
    // Stored before the signal, so a handler reading isSwitching() sees the new state.
    m_switchingProfileId = profileId;
    Q_EMIT switchingChanged();
}

void ProfileMenuController::setTriggerHovered(bool hovered)
{
    m_triggerHovered = hovered;
    if (hovered) {
        m_closeTimer->stop();
        _setOpen(true);
    } else {
        _scheduleClose();
    }
}

void ProfileMenuController::setPanelHovered(bool hovered)
{
    m_panelHovered = hovered;
    if (hovered)
        m_closeTimer->stop();
    else
        _scheduleClose();
}

void ProfileMenuController::_scheduleClose()
{
    // Works for either order of pointer events. If the panel is entered first, its flag blocks the
    // timer here; if the trigger is left first, the timer starts and setPanelHovered(true) stops
    // it within the 160 ms.
    if (!m_open || m_triggerHovered || m_panelHovered)
        return;
    m_closeTimer->stop();
    m_closeTimer->start(closeDelayMs);
}

void ProfileMenuController::closeNow()
{
    m_closeTimer->stop();
    // A hidden panel is under no pointer, whether or not its view says so.
    m_panelHovered = false;
    _setOpen(false);
}

void ProfileMenuController::selectProfile(const QVariant &profile)
{
    const auto value = variantValue<ProfileModel>(profile);
    if (!value) {
        qCWarning(lcProfileMenu) << "not a profile; ignored";
        return;
    }
    m_tasks.start(switchTo(*value));
}

QCoro::Task<> ProfileMenuController::switchTo(ProfileModel profile)
{
    // Without a selected profile the id compared is -1, so a profile with any other id can be
    // chosen.
    if (isSwitching() || profile.id == selectedProfileIdValue())
        co_return;
    _setSwitching(profile.id);
    // Taken now: the menu may be gone by the time the answer comes.
    const QPointer<Navigator> navigator = m_navigator;
    const std::shared_ptr<const AuthService> auth = m_auth;
    auto renewed = co_await m_tasks.attempt(auth->selectProfile(profile));
    // Must come before any member access: once the scope has ended, this controller may be gone.
    if (renewed.ended())
        co_return;
    if (!renewed) {
        // Clearing the mark after a failure lets the user choose again; left set, the guard above
        // would ignore every later switch.
        _setSwitching(std::nullopt);
        co_return;
    }
    // The menu's own state is settled before replaceAll, which may take this menu down with the
    // home; after it only locals are used.
    closeNow();
    _setSwitching(std::nullopt);
    if (navigator)
        navigator->replaceAll(AppRoutes::home(), {{QStringLiteral("session"), QVariant::fromValue(*renewed)}},
                              RouteOptions{});
}

void ProfileMenuController::signOut()
{
    m_tasks.start(signOutAndWait());
}

QCoro::Task<> ProfileMenuController::signOutAndWait()
{
    const QPointer<Navigator> navigator = m_navigator;
    closeNow();
    const std::shared_ptr<const AuthService> auth = m_auth;
    auto done = co_await m_tasks.attempt(auth->logout());
    // A stored session that cannot be deleted leaves the home as it is.
    if (done.ended() || !done)
        co_return;
    // The QPointer is null if the navigator was destroyed during the wait.
    if (navigator)
        navigator->replaceAll(AppRoutes::sessionGate(), {}, RouteOptions{});
}

} // namespace telvora
