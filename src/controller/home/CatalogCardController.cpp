/*
 * Turns taps on a card into service calls and keeps the flags its view binds to. Each tap handler
 * starts the matching coroutine in m_tasks; that coroutine checks its preconditions, raises a
 * flag, awaits the work through attempt() and lowers the flag again. The two toggles share m_busy,
 * so one blocks the other, while playing has a flag of its own. A toggle does nothing until both
 * an item and a session are set; playing needs an item and a play action.
 */
#include "controller/home/CatalogCardController.h"

#include "controller/home/HomeController.h"
#include "model/catalog/OptionalVariant.h"

#include <utility>

namespace telvora {

namespace {

// The toggle and its report to the home, in a frame of their own: the card
// may go while the server answers, the home's lists still learn the result.
QCoro::Task<bool> toggleFavoriteAndReport(std::shared_ptr<const FavoriteService> service, QString accessToken,
                                          CatalogItemModel item, QPointer<HomeController> home)
{
    // Service, token and item are values in this frame, so they last across the await without the
    // card. A throw leaves here before the home is told.
    const bool favorite = co_await service->toggle(accessToken, item.id);
    // Tested after the await, since the home may have been destroyed or disposed in the meantime.
    if (home && !home->isDisposed())
        home->requestUpdateFavoriteFromExternal(item, favorite);
    co_return favorite;
}

// Reports the value that was asked for, once setWatched has returned without throwing; the
// returned value is not used.
QCoro::Task<> setWatchedAndReport(std::shared_ptr<const PlaybackService> service, QString accessToken,
                                  qint64 itemId, bool watched, QPointer<HomeController> home)
{
    const auto confirmed = co_await service->setWatched(accessToken, itemId, watched);
    Q_UNUSED(confirmed);
    if (home && !home->isDisposed())
        home->catalog()->updateWatchedState(itemId, watched);
}

} // namespace

CatalogCardController::CatalogCardController(QObject *parent)
    : CatalogCardController(std::make_shared<FavoriteService>(), std::make_shared<PlaybackService>(), parent)
{
}

CatalogCardController::CatalogCardController(std::shared_ptr<const FavoriteService> favorites,
                                             std::shared_ptr<const PlaybackService> playback, QObject *parent)
    : QObject(parent)
    , m_favorites(std::move(favorites))
    , m_playback(std::move(playback))
{
}

CatalogCardController::~CatalogCardController()
{
    // Ended while the members still exist: the coroutines test ended() after their await and
    // return before they touch one.
    m_tasks.end();
}

void CatalogCardController::setItem(const CatalogItemModel &item)
{
    // Without m_hasItem, a first item equal to a default-made one would be taken as already shown.
    if (m_hasItem && item == m_item)
        return;
    // The toggles change the marks but not m_item. So after a toggle made m_favorite true over an
    // item flagged false, the same id with a new title and the flag still false keeps the mark
    // true.
    const bool marksChanged = !m_hasItem || item.id != m_item.id || item.isFavorite != m_item.isFavorite
        || item.isWatched != m_item.isWatched;
    m_item = item;
    m_hasItem = true;
    if (marksChanged) {
        _setFavorite(item.isFavorite);
        _setWatched(item.isWatched);
    }
    Q_EMIT itemChanged();
}

QVariant CatalogCardController::itemValue() const
{
    return m_hasItem ? QVariant::fromValue(m_item) : QVariant();
}

void CatalogCardController::setItemValue(const QVariant &item)
{
    if (const auto value = variantValue<CatalogItemModel>(item))
        setItem(*value);
}

QVariant CatalogCardController::sessionValue() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

void CatalogCardController::setSessionValue(const QVariant &session)
{
    // A variant that yields no session changes nothing, so a session once set can be replaced but
    // not cleared.
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
}

void CatalogCardController::setSession(const AuthSessionModel &session)
{
    if (m_session && *m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void CatalogCardController::setHome(HomeController *home)
{
    if (m_home == home)
        return;
    m_home = home;
    Q_EMIT homeChanged();
}

void CatalogCardController::setWatchedToggleAllowed(bool allowed)
{
    if (allowed == m_watchedToggleAllowed)
        return;
    m_watchedToggleAllowed = allowed;
    Q_EMIT watchedToggleAllowedChanged();
}

void CatalogCardController::setPlayAction(PlayAction action)
{
    // Two std::function values cannot be compared, so swapping one action for another is silent;
    // only gaining or losing one is signalled.
    const bool had = hasPlayAction();
    m_playAction = std::move(action);
    if (had != hasPlayAction())
        Q_EMIT hasPlayActionChanged();
}

void CatalogCardController::_setFavorite(bool favorite)
{
    if (favorite == m_favorite)
        return;
    m_favorite = favorite;
    Q_EMIT favoriteChanged();
}

void CatalogCardController::_setWatched(bool watched)
{
    if (watched == m_watched)
        return;
    m_watched = watched;
    Q_EMIT watchedChanged();
}

void CatalogCardController::_setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void CatalogCardController::_setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

void CatalogCardController::toggleFavorite()
{
    m_tasks.start(toggleFavoriteAndWait());
}

void CatalogCardController::toggleWatched()
{
    m_tasks.start(toggleWatchedAndWait());
}

void CatalogCardController::handlePlayTap()
{
    m_tasks.start(playAndWait());
}

QCoro::Task<> CatalogCardController::toggleFavoriteAndWait()
{
    // No await lies between this test and _setBusy(true), so a second tap during the request
    // returns here.
    if (m_busy || !m_hasItem || !m_session)
        co_return;
    _setBusy(true);
    auto favorite = co_await m_tasks.attempt(
        toggleFavoriteAndReport(m_favorites, m_session->accessToken, m_item, m_home));
    // Must come before any member is used: the scope has ended and the card may be going, so busy
    // is not lowered either.
    if (favorite.ended())
        co_return;
    // A failure leaves the mark as it was.
    if (favorite)
        _setFavorite(*favorite);
    _setBusy(false);
}

QCoro::Task<> CatalogCardController::toggleWatchedAndWait()
{
    if (m_busy || !m_watchedToggleAllowed || !m_hasItem || !m_session
        || m_item.contentType == QLatin1String("live"))
        co_return;
    // Kept in a local for the rollback: from false, the mark shows true during the request and
    // goes back to !true on a failure.
    const bool watched = !m_watched;
    _setBusy(true);
    _setWatched(watched);
    auto done = co_await m_tasks.attempt(
        setWatchedAndReport(m_playback, m_session->accessToken, m_item.id, watched, m_home));
    if (done.ended())
        co_return;
    // The server refused: the mark shows the state it kept.
    if (!done)
        _setWatched(!watched);
    _setBusy(false);
}

QCoro::Task<> CatalogCardController::playAndWait()
{
    // m_busy is not consulted, so a card can start playing while a toggle is still under way.
    if (m_playing || !m_playAction || !m_hasItem)
        co_return;
    _setPlaying(true);
    // The outcome is not examined further: a failed play lowers the flag just as a finished one
    // does.
    auto played = co_await m_tasks.attempt(m_playAction(m_item));
    if (played.ended())
        co_return;
    _setPlaying(false);
}

} // namespace telvora
