/*
 * Looks up the following episode as the playing one nears its end, offers it on a countdown card
 * and then replaces the player's route with it. Position updates drive this: positionUpdated first
 * starts _load, and later _playNow once the countdown is low enough. Both coroutines run in
 * m_tasks and test _alive() after their await, because the screen may have gone meanwhile. The
 * flags m_dismissed and m_opening, with m_episode, decide whether the card shows, and refresh()
 * turns them into a Card that it announces when it differs.
 */
#include "controller/player/NextEpisodeController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/player/PlayerLog.h"
#include "controller/player/PlayerRules.h"
#include "controller/player/PlayerScreenHost.h"
#include "core/Clock.h"

#include <algorithm>

namespace telvora {

using namespace player_rules;
using std::chrono::milliseconds;

NextEpisodeController::NextEpisodeController(PlayerScreenHost &host,
                                             std::shared_ptr<const CatalogService> catalog, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_catalog(std::move(catalog))
    , m_pointerRestTimer(Clock::instance().createTimer(this))
{
    m_pointerRestTimer->setSingleShot(true);
    // Once the pointer has rested, the timer is no longer active, and refresh() can place the card
    // again with pointerMoving false.
    connect(m_pointerRestTimer, &ClockTimer::timeout, this, [this] {
        if (_alive())
            refresh();
    });
}

NextEpisodeController::~NextEpisodeController()
{
    dispose();
}

void NextEpisodeController::dispose()
{
    // The destructor calls this as well, so a second call must do nothing.
    if (m_disposed)
        return;
    // Set before the tasks end, so code that still resumes finds _alive() false.
    m_disposed = true;
    m_pointerRestTimer->stop();
    m_tasks.end();
}

bool NextEpisodeController::_alive() const
{
    return !m_disposed && m_host.screenAlive();
}

milliseconds NextEpisodeController::_timeUntilEnd() const
{
    const PlayerDisplayState &s = m_host.displayState();
    // A zero duration gives zero time left, which looks like the end of the episode.
    // _canUseAutoplay therefore requires a positive duration before this result is acted on.
    if (s.duration <= milliseconds(0))
        return milliseconds(0);
    // A position past the duration gives 0 instead of a negative time.
    return std::max(milliseconds(0), s.duration - s.position);
}

bool NextEpisodeController::_canUseAutoplay() const
{
    const CatalogSourceModel &source = m_host.playingSource();
    return m_host.playingItem().contentType == QLatin1String("series") && source.id > 0 && source.seasonNumber
        && source.episodeNumber && !m_host.playingLive() && m_host.displayState().duration > milliseconds(0);
}

bool NextEpisodeController::_shouldShowPrompt() const
{
    return _canUseAutoplay() && m_episode && !m_dismissed && !m_opening
        && wholeSeconds(_timeUntilEnd()) <= promptSeconds;
}

void NextEpisodeController::positionUpdated()
{
    if (_canUseAutoplay() && !m_requested && !m_episode && wholeSeconds(_timeUntilEnd()) <= querySeconds
        && m_catalog) {
        const QString token = m_host.accessToken();
        // Without a token it is asked again on the next position update.
        if (!token.isEmpty()) {
            // Set before the task starts so that the next position update does not ask again. It
            // stays set when the lookup fails or finds nothing.
            m_requested = true;
            m_tasks.start(_load(token));
        }
    }
    // Autoplay goes through the card's own conditions, so dismissing the card also cancels the
    // automatic change.
    if (_shouldShowPrompt() && !m_opening && wholeSeconds(_timeUntilEnd()) <= autoplaySeconds)
        m_tasks.start(_playNow());
}

// The token is taken by value because the coroutine can outlive the caller's local string. The
// item and source references are used for the request and not touched after the await, when the
// host may have changed them.
QCoro::Task<> NextEpisodeController::_load(QString token)
{
    const CatalogItemModel &item = m_host.playingItem();
    const CatalogSourceModel &source = m_host.playingSource();
    const auto next = co_await m_tasks.attempt(m_catalog->nextEpisode(
        token, item.id, source.id, source.seasonNumber, source.episodeNumber, source.groupTitle));
    if (next.ended() || !_alive())
        co_return;
    if (!next) {
        qCDebug(lcPlayerScreen) << "no next episode:" << next.failure().message();
        co_return; // not asked again on this screen
    }
    // The lookup can succeed without finding an episode; m_episode then stays empty and no card
    // appears.
    if (!*next)
        co_return;
    m_episode = *next;
    refresh();
}

void NextEpisodeController::playNow()
{
    if (_alive())
        m_tasks.start(_playNow());
}

QCoro::Task<> NextEpisodeController::_playNow()
{
    if (!m_episode || m_opening)
        co_return;
    // No suspension lies between the check above and this line, so a tap and the countdown cannot
    // both get through. The flag also hides the card at the refresh below.
    m_opening = true;
    refresh();
    // A copy, so the values used after the await do not depend on the member staying unchanged.
    const NextEpisodeModel next = *m_episode;
    // Progress is saved before the route is replaced. A failed save does not stop the change; only
    // an ended task or a closed screen does.
    const auto saved = co_await m_tasks.attempt(m_host.saveProgress());
    if (saved.ended() || !_alive())
        co_return;
    const QVariant item = QVariant::fromValue(next.item);
    const QVariant source = QVariant::fromValue(next.source);
    Navigator *navigator = m_host.screenNavigator();
    NavigatorRoute *route = m_host.screenRoute();
    // The route is replaced only while the player is on top, so a screen opened over it is not
    // swapped out. The replaced signal below is sent in either case.
    if (navigator && route && navigator->currentRoute() == route)
        navigator->replaceCurrent(QVariant(AppRoutes::player()),
                                  {{QStringLiteral("item"), item}, {QStringLiteral("source"), source}},
                                  RouteOptions{});
    Q_EMIT replaced(item, source);
}

void NextEpisodeController::dismiss()
{
    if (!_alive())
        return;
    m_dismissed = true;
    // An update without a change: the card follows with everything else.
    m_host.changeState([](PlayerDisplayState &) {});
}

void NextEpisodeController::refresh()
{
    const PlayerDisplayState &s = m_host.displayState();
    Card card;
    // Computed first because the placement below depends on it. A hidden card keeps the default
    // line, title and progress.
    card.visible = _shouldShowPrompt();
    // A card that just appeared takes the controls' place.
    card.raised = nextEpisodeCardRaised({.raisedNow = m_card.raised,
                                         .controlsVisible = s.controlsVisible,
                                         .pointer = card.visible && m_card.visible ? m_pointer : std::nullopt,
                                         .pointerMoving = m_pointerRestTimer->isActive(),
                                         .screen = m_screenSize,
                                         .cardHeight = m_cardHeight});
    if (card.visible && m_episode) {
        // The clamp keeps n between 0 and promptSeconds and so progress between 0 and 1: half of
        // promptSeconds left gives 0.5.
        const qint64 n = std::clamp<qint64>(secondsLeft(s.position, s.duration), 0, promptSeconds);
        card.line = QStringLiteral("%1 em %2s").arg(m_episode->label).arg(n);
        // A blank episode title falls back to the source's raw title.
        card.title = m_episode->title.trimmed().isEmpty() ? m_episode->source.rawTitle : m_episode->title;
        card.progress = double(n) / double(promptSeconds);
    }
    // Position updates within the same second usually build an equal card, and they end here
    // without a signal.
    if (card == m_card)
        return;
    // Must be read before m_card is overwritten. Focus is requested after changed(), when
    // listeners already have the visible card.
    const bool appeared = card.visible && !m_card.visible;
    m_card = card;
    Q_EMIT changed();
    if (appeared)
        Q_EMIT focusRequested();
}

bool NextEpisodeController::pointerMoved(QPointF at)
{
    // A repeated event at the same point does not restart the timer, so it cannot make a resting
    // pointer count as moving.
    if (m_pointer == at)
        return false;
    m_pointer = at;
    // Starting a running timer restarts it, so the rest is measured from the latest move.
    if (!m_disposed)
        m_pointerRestTimer->start(NextCardPlacement::pointerRestMs);
    return true;
}

double NextEpisodeController::bottomMargin() const
{
    return m_card.raised ? NextCardPlacement::raisedBottomMargin : NextCardPlacement::loweredBottomMargin;
}

void NextEpisodeController::setScreenSize(QSizeF size)
{
    if (size == m_screenSize)
        return;
    // The new size is stored and announced here; the card's placement takes it into account at the
    // next refresh().
    m_screenSize = size;
    Q_EMIT layoutChanged();
}

void NextEpisodeController::setCardHeight(double height)
{
    if (height == m_cardHeight)
        return;
    m_cardHeight = height;
    Q_EMIT layoutChanged();
}

} // namespace telvora
