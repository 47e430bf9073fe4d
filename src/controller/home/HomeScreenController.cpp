/*
 * Runs the home screen: it joins the session, the page's scroll reports, the catalog controller,
 * the routes opened above the home and the import overlay. A session has to be set before start,
 * which loads the catalog and schedules an import check; until then scroll reports are ignored.
 * Those reports drive paging, the pinned header and the banner's visibility, while a scroll hold
 * covers the time a changed list needs to settle. Coroutines run in one task scope and, after a
 * wait, check whether it ended before they touch members again. One route may be open at a time.
 */
#include "controller/home/HomeScreenController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/home/CatalogCardController.h"
#include "controller/home/ContinueWatchingRules.h"
#include "controller/home/HomeLayout.h"
#include "model/catalog/CatalogDetailResult.h"
#include "model/catalog/OptionalVariant.h"
#include "platform/window/WindowService.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcHomeScreen, "telvora.home")

std::optional<double> offsetOf(const QVariant &value)
{
    // Undefined or null from QML means the header was not measured, which callers must be able to
    // tell from an offset of 0.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double offset = value.toDouble(&ok);
    // NaN or infinity would spoil the comparisons and clamps in home_layout, so they count as not
    // measured.
    if (!ok || !std::isfinite(offset))
        return std::nullopt;
    return offset;
}

} // namespace

HomeScreenController::Services HomeScreenController::Services::real()
{
    return Services{std::make_shared<CatalogService>(), std::make_shared<TrendingService>(),
                    std::make_shared<PlaybackService>(), std::make_shared<ImportService>(),
                    std::make_shared<AuthService>()};
}

HomeScreenController::HomeScreenController(QObject *parent)
    : HomeScreenController(Services::real(), parent)
{
}

// Both child controllers are built from m_services, not from the moved-from parameter, so
// m_services has to be initialized before them.
HomeScreenController::HomeScreenController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_home(new HomeController(m_services.catalog, m_services.trending, m_services.playback, this))
    , m_importWatch(new ImportRecoveryWatch(m_services.import, this))
{
    connect(m_importWatch, &ImportRecoveryWatch::pendingJobFound, this,
            &HomeScreenController::_onPendingRecoveryFound);
    connect(m_importWatch, &ImportRecoveryWatch::hiddenJobFinished, this,
            &HomeScreenController::_onHiddenRecoveryFinished);

    // A list from the catalog's cache comes without a load. Looked at once
    // the views have taken the change: these connections run before theirs.
    CatalogController *catalog = m_home->catalog();
    // A finished load, a reset and inserted or removed rows all lead to the same check. One change
    // may queue it several times: the first call that finds the catalog idle releases the hold,
    // and later ones find none.
    connect(catalog, &CatalogController::isLoadingItemsChanged, this,
            &HomeScreenController::_settleScrollHold, Qt::QueuedConnection);
    connect(catalog->itemModel(), &QAbstractItemModel::modelReset, this,
            &HomeScreenController::_settleScrollHold, Qt::QueuedConnection);
    connect(catalog->itemModel(), &QAbstractItemModel::rowsInserted, this,
            &HomeScreenController::_settleScrollHold, Qt::QueuedConnection);
    connect(catalog->itemModel(), &QAbstractItemModel::rowsRemoved, this,
            &HomeScreenController::_settleScrollHold, Qt::QueuedConnection);
}

HomeScreenController::~HomeScreenController()
{
    dispose();
}

// The flag is set first, so calls that come back during the teardown return at their own checks.
// The scroll hold is dropped without a signal. A second call, such as the destructor's after an
// explicit dispose, does nothing.
void HomeScreenController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_importWatch->dispose();
    m_scrollHold.reset();
    m_home->dispose();
    m_tasks.end();
}

void HomeScreenController::toggleMaximize()
{
    if (m_disposed)
        return;
    const bool maximized = platform::WindowService::instance()->toggleMaximize();
    // The flag is read again after the window call, so a dispose during that call leaves the
    // property alone.
    if (m_disposed || maximized == m_windowMaximized)
        return;
    m_windowMaximized = maximized;
    Q_EMIT windowMaximizedChanged();
}

// --- session ------------------------------------------------------------------

void HomeScreenController::setSession(const AuthSessionModel &session)
{
    if (m_disposed || (m_session && *m_session == session))
        return;
    m_session = session;
    // The import watch gets the token before sessionChanged goes out. The home controller is not
    // told: it goes on with the token that start passed to loadInitial.
    m_importWatch->setAccessToken(session.accessToken);
    Q_EMIT sessionChanged();
}

QVariant HomeScreenController::sessionValue() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

void HomeScreenController::setSessionValue(const QVariant &session)
{
    // A value that holds no session is logged and the current session stays.
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
    else
        qCWarning(lcHomeScreen) << "a home needs a session; ignored";
}

QString HomeScreenController::profileMenuLabel() const
{
    if (!m_session)
        return {};
    return m_session->selectedProfile ? m_session->selectedProfile->name : m_session->account.login;
}

QString HomeScreenController::_accessToken() const
{
    return m_session ? m_session->accessToken : QString();
}

void HomeScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

// --- opening and the page -----------------------------------------------------

void HomeScreenController::start()
{
    // Runs once. Without a session m_started stays false, so a later call can still succeed.
    if (m_started || m_disposed)
        return;
    if (!m_session) {
        qCWarning(lcHomeScreen) << "a home started without a session; nothing loads";
        return;
    }
    m_started = true;
    m_tasks.start(m_home->loadInitial(m_session->accessToken));
    m_importWatch->scheduleCheck();
}

void HomeScreenController::setPageHeight(double height)
{
    if (m_disposed || height == m_pageHeight)
        return;
    m_pageHeight = height;
    const double banner = home_layout::bannerHeight(height);
    // The clamp maps many page heights to one banner height: 1000 and 1100 both give 816, and
    // nothing is sent.
    if (banner != m_bannerHeight) {
        m_bannerHeight = banner;
        Q_EMIT bannerHeightChanged();
        // The banner's height is also the limit for its visibility. At offset 600 a page shrinking
        // from 900 to 690 takes the banner from 774 to 593.4, which puts it out of view without a
        // scroll.
        _updateBannerInView();
    }
}

bool HomeScreenController::_catalogHasContent() const
{
    const CatalogController *catalog = m_home->catalog();
    // Loading counts as content, so the header does not lose its pin while a new selection has an
    // empty list.
    return !catalog->items().isEmpty() || catalog->isLoadingItems() || catalog->isLoadingCategories();
}

void HomeScreenController::_setHeaderPinned(bool pinned)
{
    if (pinned == m_headerPinned)
        return;
    m_headerPinned = pinned;
    Q_EMIT headerPinnedChanged();
}

void HomeScreenController::pageScrolled(double scrollOffset, double maxScrollExtent,
                                        const QVariant &headerOffset)
{
    if (m_disposed || !m_started)
        return;
    // The catalog starts nothing while a page loads or after a short page, so
    // repeated calls near the end start one load at a time.
    if (home_layout::shouldLoadMore(maxScrollExtent, scrollOffset) && m_home->isInitialized())
        m_tasks.start(m_home->loadMore());

    // Kept for calls that come without a scroll report: a banner height change, a route opening or
    // closing, and a new sort order.
    m_lastScrollOffset = scrollOffset;
    // Without a measured offset the last one stands in. With 900 remembered and none reported, a
    // page at 850 still counts as past the pin point of 830.
    std::optional<double> offset = offsetOf(headerOffset);
    if (!offset)
        offset = m_lastHeaderOffset;
    else
        m_lastHeaderOffset = offset;
    _setHeaderPinned(home_layout::headerPinned(_catalogHasContent(), offset, scrollOffset));
    _updateBannerInView();
}

void HomeScreenController::_updateBannerInView()
{
    // An open route covers the home, so the banner counts as out of view whatever the offset;
    // _openRoute calls this again when the route completes.
    const bool inView = !m_disposed && !isRouteOpen()
        && home_layout::bannerInViewport(m_lastScrollOffset, m_bannerHeight);
    if (inView == m_bannerInView)
        return;
    m_bannerInView = inView;
    Q_EMIT bannerInViewChanged();
}

double HomeScreenController::filtersScrollTarget(const QVariant &measuredHeaderOffset,
                                                 double maxScrollExtent) const
{
    return home_layout::filtersScrollTarget(offsetOf(measuredHeaderOffset), m_lastHeaderOffset,
                                            m_bannerHeight, maxScrollExtent);
}

double HomeScreenController::heldScrollTarget(const QVariant &measuredHeaderOffset,
                                              double maxScrollExtent) const
{
    // Without a hold the page stays where it was last reported, cut to the new extent.
    if (!m_scrollHold)
        return std::clamp(m_lastScrollOffset, 0.0, std::max(0.0, maxScrollExtent));
    if (m_scrollHold->headerAtTitleBar)
        return filtersScrollTarget(measuredHeaderOffset, maxScrollExtent);
    // Passing no pinned header makes sortScrollTarget keep the held offset within the page: 1200
    // held over an extent of 800 gives 800.
    return home_layout::sortScrollTarget(false, std::nullopt, m_scrollHold->offset, maxScrollExtent);
}

void HomeScreenController::_holdScroll(ScrollHold hold)
{
    // A new hold replaces an existing one, and the signal goes out just for the step from free to
    // held.
    const bool wasHeld = isScrollHeld();
    m_scrollHold = hold;
    if (!wasHeld)
        Q_EMIT scrollHeldChanged();
}

void HomeScreenController::releaseScrollHold()
{
    if (!m_scrollHold)
        return;
    // Reset before the signal, so listeners that ask already see the page released.
    m_scrollHold.reset();
    Q_EMIT scrollHeldChanged();
}

void HomeScreenController::_scheduleScrollSettle()
{
    // Queued so that the hold outlasts the current call. It also covers a request that changes
    // nothing in the catalog: no catalog signal would come then, and the hold would stay.
    QMetaObject::invokeMethod(this, &HomeScreenController::_settleScrollHold, Qt::QueuedConnection);
}

void HomeScreenController::_settleScrollHold()
{
    const CatalogController *catalog = m_home->catalog();
    // A pending search keeps the hold too, since its load has not begun and the list looks idle.
    if (m_scrollHold && !catalog->isLoadingItems() && !catalog->isSearchPending())
        releaseScrollHold();
}

// --- the catalog's controls -----------------------------------------------------

void HomeScreenController::selectType(const QString &type)
{
    if (m_disposed)
        return;
    Q_EMIT searchFieldClearRequested();
    // Held before the request, because a cached list can replace the rows within that call.
    _holdScroll({});
    m_home->requestSelectType(type);
    _scheduleScrollSettle();
}

void HomeScreenController::selectCategory(const QVariant &category)
{
    if (m_disposed)
        return;
    Q_EMIT searchFieldClearRequested();
    // No hold is taken here, nor for favorites and novelties, unlike for a type, an order or a
    // search.
    m_home->requestSelectCategory(category);
}

void HomeScreenController::selectFavorites()
{
    if (m_disposed)
        return;
    Q_EMIT searchFieldClearRequested();
    m_home->requestSelectFavorites();
}

void HomeScreenController::selectNovelties()
{
    if (m_disposed)
        return;
    Q_EMIT searchFieldClearRequested();
    m_home->requestSelectNovelties();
}

void HomeScreenController::selectSort(const QString &sort)
{
    if (m_disposed)
        return;
    // A new order starts at its first row: under a pinned header the page
    // goes there; short of it the page does not move.
    _holdScroll({.headerAtTitleBar = m_headerPinned, .offset = m_lastScrollOffset});
    m_home->requestSelectSort(sort);
    _scheduleScrollSettle();
}

void HomeScreenController::search(const QString &text)
{
    if (m_disposed)
        return;
    _holdScroll({});
    m_home->requestSearch(text);
    _scheduleScrollSettle();
}

void HomeScreenController::refreshContinueWatching()
{
    if (!m_disposed)
        m_home->requestRefreshContinueWatching();
}

void HomeScreenController::retryCatalog()
{
    // The retry uses the token the home controller kept. If that is absent or empty, it falls back
    // to the session's.
    if (m_disposed || !m_session)
        return;
    // Only the catalog: the banner and the continue-watching row stay.
    m_tasks.start(m_home->catalog()->loadInitial(m_home->isInitialized() ? *m_home->accessToken()
                                                                         : m_session->accessToken));
}

// --- routes ------------------------------------------------------------------

NavigatorRoute *HomeScreenController::_openRoute(const QUrl &screen, const QVariantMap &properties,
                                                 bool overlay)
{
    // Refuses a second route while one is open, so a double tap opens one screen. Callers take the
    // null result as nothing opened.
    if (m_disposed || !m_navigator || !m_session || isRouteOpen())
        return nullptr;
    RouteOptions options;
    options.overlay = overlay;
    options.backdropBlur = overlay ? accountOverlayBlur : 0;
    NavigatorRoute *route = m_navigator->push(screen, properties, options);
    if (!route)
        return nullptr;
    // Recorded before the signal and the banner update, as both depend on isRouteOpen().
    m_openRoute = route;
    Q_EMIT routeOpenChanged();
    _updateBannerInView();
    connect(route, &NavigatorRoute::completed, this, [this, route] {
        // The comparison keeps a late completion from clearing the record of a route opened since.
        if (m_openRoute == route) {
            m_openRoute.clear();
            Q_EMIT routeOpenChanged();
            _updateBannerInView();
        }
    });
    return route;
}

void HomeScreenController::openTitle(const CatalogItemModel &item)
{
    m_tasks.start(openTitleAndWait(item));
}

// The item is taken by value: the coroutine uses it again after the route closes, when a caller's
// reference could dangle.
QCoro::Task<> HomeScreenController::openTitleAndWait(CatalogItemModel item)
{
    NavigatorRoute *route = _openRoute(
        AppRoutes::catalogDetail(),
        {{QStringLiteral("session"), sessionValue()}, {QStringLiteral("item"), QVariant::fromValue(item)}},
        false);
    if (!route)
        co_return;
    auto closed = co_await m_tasks.attempt(route->awaitResult());
    // ended() is tested first, so no member is read once the task scope has ended, which happens
    // at the latest in the destructor.
    if (closed.ended() || m_disposed)
        co_return;
    // A failed wait or a result of another type skips the favorite update, but the
    // continue-watching row is still refreshed.
    if (closed) {
        if (const auto result = variantValue<CatalogDetailResult>(*closed))
            m_home->requestUpdateFavoriteFromExternal(item, result->isFavorite);
    }
    m_home->requestRefreshContinueWatching();
}

void HomeScreenController::openTrendingTitle(const CatalogItemModel &item)
{
    // Nothing waits for this route, so closing it neither updates a favorite nor refreshes the
    // row.
    _openRoute(
        AppRoutes::catalogDetail(),
        {{QStringLiteral("session"), sessionValue()}, {QStringLiteral("item"), QVariant::fromValue(item)}},
        false);
}

void HomeScreenController::_setDirectPlayRunning(bool running)
{
    if (running == m_directPlayRunning)
        return;
    m_directPlayRunning = running;
    Q_EMIT directPlayRunningChanged();
}

QCoro::Task<> HomeScreenController::playContinueWatching(CatalogItemModel item)
{
    if (m_disposed || !m_session || m_directPlayRunning || isRouteOpen())
        co_return;
    // Set before the first wait, so another play request returns at the check above. It stays set
    // until the player closes, and the failure paths below have to clear it.
    _setDirectPlayRunning(true);
    auto detail = co_await m_tasks.attempt(m_services.catalog->detail(_accessToken(), item.id));
    // After the scope has ended not even the running flag is reset, as this object may be gone.
    if (detail.ended())
        co_return;
    if (m_disposed || !detail) {
        _setDirectPlayRunning(false);
        co_return;
    }
    const std::optional<CatalogSourceModel> source = continue_watching::_continueWatchingSource(*detail);
    NavigatorRoute *route = nullptr;
    if (source) {
        route = _openRoute(AppRoutes::player(),
                           {{QStringLiteral("item"), QVariant::fromValue(detail->item)},
                            {QStringLiteral("source"), QVariant::fromValue(*source)}},
                           false);
    }
    // Covers both a title without a playable source and a refused route, for instance when another
    // one was opened while the details loaded.
    if (!route) {
        _setDirectPlayRunning(false);
        co_return;
    }
    auto closed = co_await m_tasks.attempt(route->awaitResult());
    if (closed.ended())
        co_return;
    _setDirectPlayRunning(false);
    if (!m_disposed)
        m_home->requestRefreshContinueWatching();
}

namespace {

// The row's play action, kept apart from the card: it holds only a guarded
// pointer to the home, which may go while the card still shows.
QCoro::Task<> playThroughHome(QPointer<HomeScreenController> home, CatalogItemModel item)
{
    if (!home)
        co_return;
    co_await home->playContinueWatching(std::move(item));
}

} // namespace

void HomeScreenController::attachContinueWatchingCard(CatalogCardController *card)
{
    if (!card)
        return;
    // The action captures this guarded pointer and not the controller itself, so the card can
    // outlive the home.
    QPointer<HomeScreenController> home(this);
    card->setPlayAction([home](CatalogItemModel item) { return playThroughHome(home, std::move(item)); });
}

void HomeScreenController::openPopular()
{
    _openRoute(AppRoutes::popular(), {{QStringLiteral("session"), sessionValue()}}, false);
}

void HomeScreenController::openAccountOverlay(AccountOverlay overlay)
{
    // Every overlay gets the session; the true passed to _openRoute below adds the backdrop blur.
    QVariantMap properties{{QStringLiteral("session"), sessionValue()}};
    QUrl screen;
    switch (overlay) {
    case AccountOverlay::Settings:
        screen = AppRoutes::settings();
        // Profile changes made in settings reach this home while it is open.
        properties.insert(QStringLiteral("sessionTarget"), QVariant::fromValue(static_cast<QObject *>(this)));
        break;
    case AccountOverlay::Trakt: screen = AppRoutes::trakt(); break;
    case AccountOverlay::History: screen = AppRoutes::history(); break;
    case AccountOverlay::Favorites: screen = AppRoutes::favorites(); break;
    }
    _openRoute(screen, properties, true);
}

void HomeScreenController::_replaceHome(const AuthSessionModel &session)
{
    if (!m_navigator)
        return;
    // The home is always the navigator's first route: replacing every route
    // replaces the home, and nothing it opened stays above the new one. The
    // replacement ends this controller, so it comes on the next turn of the
    // event loop, once the task that asked for it has ended.
    QMetaObject::invokeMethod(
        this,
        [this, session] {
            // Checked again because the home may be disposed or lose its navigator between
            // queueing and running.
            if (m_disposed || !m_navigator)
                return;
            m_navigator->replaceAll(AppRoutes::home(),
                                    {{QStringLiteral("session"), QVariant::fromValue(session)}},
                                    RouteOptions{});
        },
        Qt::QueuedConnection);
}

// --- the import overlay --------------------------------------------------------

HomeScreenController::OverlayState HomeScreenController::_overlayState() const
{
    return OverlayState{overlayMode(), m_recoveryJob};
}

// Every change of the overlay's fields goes through here. It compares the state before and after
// and sends just the signals that apply: opening the manual import over a shown recovery sends
// both, while a newer job in the recovery overlay sends recoveryJobChanged alone.
template<typename Change>
void HomeScreenController::_changeOverlay(Change change)
{
    const OverlayState before = _overlayState();
    change();
    // The watch is held while a recovery is dismissed or the manual import shows. It is updated
    // before the signals, so listeners find it in step.
    m_importWatch->setHeld(m_recoveryDismissed || m_manualImportVisible);
    const OverlayState after = _overlayState();
    if (after.mode != before.mode)
        Q_EMIT overlayModeChanged();
    if (after.job != before.job)
        Q_EMIT recoveryJobChanged();
}

HomeScreenController::OverlayMode HomeScreenController::overlayMode() const
{
    // The manual import wins. A job that arrives meanwhile is kept and shows as a recovery once
    // the manual import is hidden.
    if (m_manualImportVisible)
        return OverlayMode::Manual;
    if (m_recoveryJob)
        return OverlayMode::Recovery;
    return OverlayMode::None;
}

QVariant HomeScreenController::recoveryJobValue() const
{
    return m_recoveryJob ? QVariant::fromValue(*m_recoveryJob) : QVariant();
}

void HomeScreenController::_onPendingRecoveryFound(const ImportJobModel &job)
{
    if (m_disposed)
        return;
    _changeOverlay([&] {
        // A newly found job may refresh the home once again.
        m_refreshedAfterRecovery = false;
        m_recoveryJob = job;
    });
}

void HomeScreenController::showManualImportOverlay()
{
    if (m_disposed)
        return;
    _changeOverlay([this] {
        m_manualImportVisible = true;
        // Dropped so that closing the manual import does not bring the old job back.
        m_recoveryJob.reset();
    });
}

void HomeScreenController::hideManualImportOverlay()
{
    if (m_disposed)
        return;
    _changeOverlay([this] { m_manualImportVisible = false; });
    // Comes after the change, which has already recomputed the hold on the watch.
    m_importWatch->scheduleCheck();
}

void HomeScreenController::updateOnboardingRecoveryJob(const QVariant &job)
{
    if (const auto value = variantValue<ImportJobModel>(job))
        updateOnboardingRecoveryJob(*value);
}

void HomeScreenController::updateOnboardingRecoveryJob(const ImportJobModel &job)
{
    // Jobs of other kinds must not replace the one in the overlay.
    if (m_disposed || !job.isOnboarding())
        return;
    _changeOverlay([&] { m_recoveryJob = job; });
}

void HomeScreenController::hideImportRecoveryOverlay()
{
    if (m_disposed)
        return;
    // Copied first, because the change below clears m_recoveryJob.
    const std::optional<ImportJobModel> held = m_recoveryJob;
    _changeOverlay([this] {
        m_recoveryDismissed = true;
        m_recoveryJob.reset();
    });
    // A job still running is followed by its id, so that _onHiddenRecoveryFinished can show it
    // again. One that finished or failed has nothing left to wait for.
    if (held && !held->isFinished() && !held->isFailed())
        m_importWatch->watchHiddenJob(held->id);
}

void HomeScreenController::_onHiddenRecoveryFinished(const ImportJobModel &job)
{
    if (m_disposed)
        return;
    _changeOverlay([&] {
        // Ends the dismissal, which lifts the hold on the watch unless the manual import shows.
        m_recoveryDismissed = false;
        m_recoveryJob = job;
    });
}

void HomeScreenController::refreshHomeAfterOnboardingRecoveryFinished(const QVariant &)
{
    m_tasks.start(refreshAfterRecoveryFinished());
}

QCoro::Task<> HomeScreenController::refreshAfterRecoveryFinished()
{
    // Repeated finish reports for one job refresh once; _onPendingRecoveryFound clears the flag
    // for the next job.
    if (m_disposed || m_refreshedAfterRecovery)
        co_return;
    m_refreshedAfterRecovery = true;
    Q_EMIT searchFieldClearRequested();
    _setHeaderPinned(false);
    // The old measurement is forgotten and the hold released before the scroll request, so neither
    // pulls the page away from the top.
    m_lastHeaderOffset.reset();
    releaseScrollHold();
    Q_EMIT scrollToTopRequested();
    // Without a selected profile there is nothing to renew, and the refresh ends with the page
    // reset.
    if (!m_session || !m_session->selectedProfile)
        co_return;
    // This local copy keeps the service alive through the wait, even if the home goes meanwhile.
    const std::shared_ptr<const AuthService> auth = m_services.auth;
    auto renewed = co_await m_tasks.attempt(auth->selectProfile(*m_session->selectedProfile));
    // A failed renewal leaves this home as it is.
    if (renewed.ended() || m_disposed || !renewed)
        co_return;
    _replaceHome(*renewed);
}

} // namespace telvora
