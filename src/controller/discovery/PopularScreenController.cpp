/*
 * Turns the shelves' load, the session and the list's scroll reports into the state the popular
 * screen draws. Signals from PopularController lead to _update(), which derives the shown shelves,
 * the total and the body state. A session must be set before start(), which begins the load and
 * the peek timer. Both the title page and the player open through _openRoute(), which keeps them
 * to one at a time. Once dispose() has run, the entry points that load, scroll, play or open
 * routes do nothing.
 */
#include "controller/discovery/PopularScreenController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/catalog/EpisodeToPlay.h"
#include "controller/discovery/PopularScreenRules.h"
#include "core/Clock.h"
#include "model/catalog/OptionalVariant.h"
#include "platform/window/WindowService.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace telvora {

namespace {
Q_LOGGING_CATEGORY(lcPopular, "telvora.popular")
} // namespace

PopularScreenController::Services PopularScreenController::Services::real()
{
    return Services{std::make_shared<CatalogService>(), std::make_shared<PopularService>()};
}

PopularScreenController::PopularScreenController(QObject *parent)
    : PopularScreenController(Services::real(), parent)
{
}

// The argument is moved from, so m_popular takes its service from m_services, which is declared
// earlier and therefore built first.
PopularScreenController::PopularScreenController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_popular(new PopularController(m_services.popular, this))
    , m_shown(new PopularSectionListModel(this))
{
    // One change may arrive through both signals; a repeated _update() is harmless, as the total
    // and the state are announced only when they differ.
    connect(m_popular, &PopularController::changed, this, &PopularScreenController::_update);
    connect(m_popular, &PopularController::sectionsChanged, this, &PopularScreenController::_update);

    m_peekTimer = Clock::instance().createTimer(this);
    m_peekTimer->setSingleShot(true);
    connect(m_peekTimer, &ClockTimer::timeout, this, &PopularScreenController::maybeAutoScroll);
    // Moves the state from its initial Empty to Loading while no sections are held, so the view
    // does not begin with the empty state.
    _update();
}

PopularScreenController::~PopularScreenController()
{
    // The child objects still exist here; the QObject base deletes them after this body and the
    // members' destructors.
    dispose();
}

void PopularScreenController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that whatever the steps below set off finds the screen already disposed. The
    // disconnect comes before the shelves' own dispose(), whose signals then no longer arrive
    // here.
    m_disposed = true;
    m_peekTimer->stop();
    disconnect(m_popular, nullptr, this, nullptr);
    // First its load, which a task of this screen awaits; the shelves it
    // holds stay on screen until the screen goes.
    m_popular->dispose();
    m_tasks.end();
}

void PopularScreenController::toggleMaximize()
{
    if (m_disposed)
        return;
    const bool maximized = platform::WindowService::instance()->toggleMaximize();
    // Checked again because dispose() may have run during the window call.
    if (m_disposed || maximized == m_windowMaximized)
        return;
    m_windowMaximized = maximized;
    Q_EMIT windowMaximizedChanged();
}

// --- session ------------------------------------------------------------------

void PopularScreenController::setSession(const AuthSessionModel &session)
{
    if (m_disposed || (m_session && *m_session == session))
        return;
    // A new session starts no load by itself; the next retry() or play uses its token.
    m_session = session;
    Q_EMIT sessionChanged();
}

QVariant PopularScreenController::sessionValue() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

void PopularScreenController::setSessionValue(const QVariant &session)
{
    // A value that holds no session leaves the previous one in place, so the session cannot be
    // cleared from QML.
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
    else
        qCWarning(lcPopular) << "the popular screen needs a session; ignored";
}

QString PopularScreenController::profileLabel() const
{
    return m_session ? popular_screen::_profileLabel(*m_session) : QString();
}

QVariant PopularScreenController::pillProfileValue() const
{
    return m_session ? optionalVariant(popular_screen::_pillProfile(*m_session)) : QVariant();
}

QString PopularScreenController::_accessToken() const
{
    return m_session ? m_session->accessToken : QString();
}

void PopularScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    // Held weakly and not owned: once the navigator is destroyed the pointer is null and
    // _openRoute() opens nothing.
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

// --- the shelves --------------------------------------------------------------

void PopularScreenController::start()
{
    if (m_started || m_disposed)
        return;
    // m_started stays false here, so start() can be called again once a session is set.
    if (!m_session) {
        qCWarning(lcPopular) << "the popular screen started without a session; nothing loads";
        return;
    }
    // Set before the load, whose signals can run _update(): while this is false and no sections
    // are held, the state stays Loading whatever the load reports.
    m_started = true;
    m_tasks.start(m_popular->load(m_session->accessToken));
    m_peekTimer->start(peekDelayMs);
    _update();
}

void PopularScreenController::retry()
{
    if (m_disposed || !m_started)
        return;
    // The token is read now, so a session replaced since start() counts. The peek timer is not
    // started again.
    m_tasks.start(m_popular->load(_accessToken()));
}

void PopularScreenController::_update()
{
    if (m_disposed)
        return;
    const QList<PopularSectionModel> &sections = m_popular->sections();
    BodyState state = BodyState::Shelves;
    // Before its first load the screen shows the spinner, not an empty shelf
    // list.
    if ((m_popular->isLoading() || !m_started) && sections.isEmpty())
        state = BodyState::Loading;
    else if (m_popular->hasError() && sections.isEmpty())
        state = BodyState::Failed;
    else if (!m_popular->hasItems())
        state = BodyState::Empty;

    // The shelves are replaced before the signals below, so a handler of either finds the new list
    // in place.
    m_shown->setSections(popular_screen::_shownSections(sections));
    const int total = popular_screen::_totalItems(sections);
    if (total != m_totalCount) {
        m_totalCount = total;
        Q_EMIT totalCountChanged();
    }
    if (state != m_bodyState) {
        m_bodyState = state;
        // The list is no longer shown, so its geometry is dropped before the signal; a peek then
        // needs a fresh listChanged().
        if (state != BodyState::Shelves)
            m_list.reset();
        Q_EMIT bodyStateChanged();
    }
}

QString PopularScreenController::introSummary() const
{
    return popular_screen::_introSummary(m_totalCount);
}

QString PopularScreenController::sectionIcon(const QString &iconKey) const
{
    return popular_screen::_popularIcon(iconKey);
}

// --- the peek -----------------------------------------------------------------

bool PopularScreenController::isPeekPending() const
{
    return m_peekTimer->isActive();
}

void PopularScreenController::_setUserScrolled()
{
    // The peek's own animation never counts.
    if (m_peekDone || m_userScrolled)
        return;
    m_userScrolled = true;
    Q_EMIT userScrolledChanged();
}

void PopularScreenController::listChanged(double offset, double maxScrollExtent, double viewportHeight)
{
    if (m_disposed)
        return;
    m_list = ListGeometry{offset, maxScrollExtent, viewportHeight};
    if (offset > userScrollThreshold)
        _setUserScrolled();
}

void PopularScreenController::listLost()
{
    m_list.reset();
}

void PopularScreenController::userScrollStarted()
{
    if (!m_disposed)
        _setUserScrolled();
}

void PopularScreenController::maybeAutoScroll()
{
    if (m_disposed || m_userScrolled || m_peekDone)
        return;
    // Not tried again: a list that was still loading gets no peek.
    if (!m_popular->hasItems() || !m_list || m_list->viewportHeight <= 0)
        return;
    // Set before peekRequested, because the animation's own offsets come back through
    // listChanged() and would otherwise count as a user scroll. It stays set even when the target
    // is 0.
    m_peekDone = true;
    Q_EMIT peekDoneChanged();
    // A viewport of 800 gives 168, or 100 if the list can scroll only 100. The inner max keeps the
    // upper bound from falling below 0, which std::clamp does not allow.
    const double target = std::clamp(m_list->viewportHeight * peekViewportShare, 0.0,
                                     std::max(0.0, m_list->maxScrollExtent));
    if (target > 0)
        Q_EMIT peekRequested(target);
}

// --- routes -------------------------------------------------------------------

NavigatorRoute *PopularScreenController::_openRoute(const QUrl &screen, const QVariantMap &properties)
{
    if (m_disposed || !m_navigator || !m_session || isRouteOpen())
        return nullptr;
    NavigatorRoute *route = m_navigator->push(screen, properties, RouteOptions{});
    if (!route)
        return nullptr;
    m_openRoute = route;
    Q_EMIT routeOpenChanged();
    connect(route, &NavigatorRoute::completed, this, [this, route] {
        // Compared with the route that completed, so a late signal from an earlier route cannot
        // clear a newer one.
        if (m_openRoute == route) {
            m_openRoute.clear();
            Q_EMIT routeOpenChanged();
        }
    });
    return route;
}

void PopularScreenController::openItem(const PopularItemModel &item)
{
    _openRoute(AppRoutes::catalogDetail(),
               {{QStringLiteral("session"), sessionValue()},
                {QStringLiteral("item"), QVariant::fromValue(item.toCatalogItem())}});
}

void PopularScreenController::_setPlayRunning(bool running)
{
    if (running == m_playRunning)
        return;
    m_playRunning = running;
    Q_EMIT playRunningChanged();
}

// The item is taken by value because the coroutine uses it after its first suspension, when the
// caller's own may be gone.
QCoro::Task<> PopularScreenController::playItem(PopularItemModel item)
{
    if (m_disposed || !m_session || m_playRunning || isRouteOpen())
        co_return;
    _setPlayRunning(true);
    // The local copy keeps the service alive while the request is suspended.
    const std::shared_ptr<const CatalogService> catalog = m_services.catalog;
    auto detail = co_await m_tasks.attempt(catalog->detail(_accessToken(), item.itemId));
    // Comes before any member is read: an ended scope may mean the controller is gone, so nothing
    // of it is touched, not even the running flag.
    if (detail.ended())
        co_return;
    // A failed detail is not shown: the card's spinner stops.
    if (m_disposed || !detail) {
        _setPlayRunning(false);
        co_return;
    }
    const std::optional<CatalogSourceModel> source = episode_to_play::popularPlaybackSource(*detail);
    if (!source) {
        // Without a source the play action ends here, and the title page opens instead.
        _setPlayRunning(false);
        openItem(item);
        co_return;
    }
    NavigatorRoute *route = _openRoute(AppRoutes::player(),
                                       {{QStringLiteral("item"), QVariant::fromValue(detail->item)},
                                        {QStringLiteral("source"), QVariant::fromValue(*source)}});
    // The user may have opened a title page while the detail was loading; _openRoute() then gives
    // null, and the flag must fall or no later play would run.
    if (!route) {
        _setPlayRunning(false);
        co_return;
    }
    // The player's result changes nothing here.
    auto closed = co_await m_tasks.attempt(route->awaitResult());
    if (closed.ended())
        co_return;
    _setPlayRunning(false);
}

} // namespace telvora
