/*
 * Runs the settings overlay from its opening session to its close: setSession starts it once,
 * reload reads the settings under a ticket of m_future, and the answer fills the two tab
 * controllers and m_shown, from which body() picks what is on screen. The tabs share m_state with
 * this object and call back through the host interface, where showCurrentSession puts a saved
 * change on screen without another read. Starting, reading and switching tabs end in changed(),
 * which lets both tabs settle. After end() neither a session nor a reload is accepted.
 */
#include "controller/settings/SettingsViewController.h"

#include "controller/home/HomeScreenController.h"
#include "controller/settings/SettingsRules.h"
#include "model/catalog/OptionalVariant.h"
#include "service/update/AppRelease.h"

#include <utility>

namespace telvora {

namespace {

// A function-local static is built on first use, so a factory can be installed at any point of
// start-up without depending on the order of static initialisation.
SettingsViewController::ServicesFactory &servicesFactory()
{
    static SettingsViewController::ServicesFactory factory;
    return factory;
}

SettingsViewController::Services madeServices()
{
    return servicesFactory() ? servicesFactory()() : SettingsViewController::Services::real();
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
    , m_identity(new SettingsIdentityController(*this, m_services.settings, m_state, this))
    , m_profiles(new SettingsProfilesController(*this, m_services.settings, m_services.auth, m_state, this))
{
    connect(m_future, &LoadFuture::statusChanged, this, &SettingsViewController::bodyChanged);
    connect(this, &SettingsViewController::shownChanged, m_identity,
            &SettingsIdentityController::shownChanged);
    connect(this, &SettingsViewController::shownChanged, m_profiles,
            &SettingsProfilesController::shownChanged);
}

SettingsViewController::~SettingsViewController()
{
    // The tabs are children of this object, and the QObject base deletes them after the members
    // here are gone, so they must be ended while the host they call back is still whole.
    end();
}

void SettingsViewController::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_identity->end();
    m_profiles->end();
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
    // Makes isStarted() true, which both closes this method to later sessions and lets the
    // reload() below pass its isLive() check.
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

HomeScreenController *SettingsViewController::sessionTarget() const
{
    return m_sessionTarget;
}

void SettingsViewController::setSessionTarget(HomeScreenController *target)
{
    if (m_sessionTarget == target)
        return;
    m_sessionTarget = target;
    // The stored callback captured the home it was made with, so it has to be built again for the
    // new target; m_sessionChangedHandler keeps the handler for this.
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

bool SettingsViewController::isShown() const
{
    return !m_ended && (!m_route || !m_route->isCompleted());
}

// --- the overlay's state -----------------------------------------------------

template<typename Change>
void SettingsViewController::_change(Change change)
{
    change();
    changed();
}

void SettingsViewController::changed()
{
    m_profiles->settle();
    m_identity->settle();
}

// A failure is tested first. During a reload m_shown still has the old settings, which gives
// Content; a failed read empties it, so a retry gives Loading.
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

void SettingsViewController::setMessage(std::optional<QString> message)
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

QString SettingsViewController::versionText() const
{
    const AppRelease release = AppRelease::builtIn();
    return settings_view::versionText(release.version, release.channel);
}

double SettingsViewController::wideLayoutMinWidth() const
{
    return settings_view::wideLayoutMinWidth;
}

// --- the read ----------------------------------------------------------------

void SettingsViewController::reload()
{
    if (!isLive())
        return;
    _change([this] {
        setMessage(std::nullopt);
        // The ticket is taken before the read starts, so an earlier read that answers later finds
        // its own ticket outdated.
        const quint64 ticket = m_future->begin();
        m_tasks.start(_load(ticket));
    });
}

QCoro::Task<> SettingsViewController::_load(quint64 ticket)
{
    const std::shared_ptr<const AccountSettingsService> service = m_services.settings;
    const QString token = m_state->session.accessToken;
    auto loaded = co_await m_tasks.attempt(service->load(token));
    // ended() has to be asked first: the controller may be gone by then, and m_future with it. An
    // outdated answer is dropped whole, its failure included.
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
        m_identity->showAccount(settings.account);
        m_profiles->setQuota(settings.maxProfiles);
        // m_shown is filled before the future completes, because completing it leads to
        // bodyChanged, and QML then reads body(), which needs the settings to answer Content.
        _setShown(settings);
        m_future->complete(ticket);
    });
}

// Rebuilds the shown settings from the shared state after a change was stored. A read started
// before that change could answer with older values, so a fresh ticket is taken and completed at
// once, and _load then drops the older answer. Completing it also takes body() out of Error.
void SettingsViewController::showCurrentSession()
{
    // The session already holds what the change returned (account, or
    // profiles and quota).
    const AuthSessionModel &session = m_state->session;
    AccountSettingsModel shown;
    shown.account = session.account;
    shown.profiles = session.profiles;
    shown.maxProfiles = m_state->profileQuota;
    shown.selectedProfileId = session.selectedProfile ? std::optional<qint64>(session.selectedProfile->id)
                                                      : std::nullopt;
    _setShown(std::move(shown));
    // A read still on its way is no longer the one shown.
    const quint64 ticket = m_future->begin();
    m_future->complete(ticket);
}

// A route that is already completed is left alone, so a second call neither removes it again nor
// hands over a second result.
void SettingsViewController::closeSettings()
{
    if (!isStarted() || !m_navigator || !m_route || m_route->isCompleted())
        return;
    m_navigator->remove(m_route, currentSessionValue());
}

} // namespace telvora
