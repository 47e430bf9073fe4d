/*
 * Runs one playback screen from start() to dispose(): resets the window, creates and configures
 * the player, opens the stream, resumes at the stored position and saves progress along the way.
 * Player events change the PlayerDisplayState through _updatePlayerUi, and the session's updated
 * signal then reaches _onStateUpdated, which works out the derived values and announces those that
 * differ. Work that has to wait runs as coroutines in m_tasks, so after a wait the code asks again
 * whether the scope has ended or the screen is gone. Progress leaves by the repeating timer, by
 * closing, and by a last save in ExitWork that does not depend on this object.
 */
#include "controller/player/PlayerScreenController.h"

#include "app/navigator/Navigator.h"
#include "controller/player/NextEpisodeController.h"
#include "controller/player/PlayerCastController.h"
#include "controller/player/PlayerInput.h"
#include "controller/player/PlayerLog.h"
#include "core/Clock.h"
#include "core/ExitWork.h"
#include "model/catalog/OptionalVariant.h"
#include "platform/media/MpvPlayerController.h"
#include "platform/window/WindowService.h"
#include "service/cast/PlayerCastService.h"
#include "service/session/SessaoService.h"
#include "service/window/PlayerNotificationService.h"
#include "service/window/PlayerSystemTrayService.h"
#include "service/window/WindowsPlayerShellService.h"

#include <algorithm>
#include <cmath>

namespace telvora {

using namespace player_rules;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// A function-local static is built on first use, so a factory can be installed from any point of
// the program's start without depending on the order of static initialisation.
std::function<PlayerScreenController::Services()> &servicesFactory()
{
    static std::function<PlayerScreenController::Services()> factory;
    return factory;
}

PlayerScreenController::Services defaultServices()
{
    // The first pair of parentheses fetches the stored function, the second calls it. An empty
    // function falls through to real(), so each controller built this way gets a fresh Services.
    return servicesFactory() ? servicesFactory()() : PlayerScreenController::Services::real();
}

// The progress of one source, sent on its own: the frame holds copies only,
// so it may outlive the screen that started it.
QCoro::Task<std::optional<PlaybackProgressModel>> sendProgress(
    std::shared_ptr<const PlaybackService> playback, QString token, qint64 sourceId, qint64 positionSeconds,
    qint64 durationSeconds)
{
    try {
        // The parameters are taken by value because a coroutine's frame keeps its own parameters:
        // the token and the shared service stay valid across this wait even if the controller is
        // destroyed meanwhile.
        PlaybackProgressModel saved = co_await playback->saveProgress(token, sourceId, positionSeconds,
                                                                      durationSeconds);
        co_return saved;
    } catch (const std::exception &error) {
        // Progress saves never surface: the next save tries again.
        qCDebug(lcPlayerScreen) << "progress not saved:" << Failure::of(error).message();
    } catch (...) {
        qCDebug(lcPlayerScreen) << "progress not saved";
    }
    // Both catch blocks fall through to here, so a failed save looks to the caller like one that
    // had nothing to return, and no exception leaves this coroutine.
    co_return std::nullopt;
}

// Drops the result of sendProgress to give a task without a value, the form handed to ExitWork. It
// takes no controller pointer, so nothing in it can dangle.
QCoro::Task<> sendProgressAtExit(std::shared_ptr<const PlaybackService> playback, QString token,
                                 qint64 sourceId, qint64 positionSeconds, qint64 durationSeconds)
{
    auto saved = co_await sendProgress(std::move(playback), std::move(token), sourceId, positionSeconds,
                                       durationSeconds);
    Q_UNUSED(saved)
}

} // namespace

PlayerScreenController::Services PlayerScreenController::Services::real()
{
    // The shell and window pointers are left null here; the constructor fills them with the shared
    // ones.
    Services s;
    s.catalog = std::make_shared<const CatalogService>();
    s.playback = std::make_shared<const PlaybackService>();
    s.createPlayer = [](QObject *parent) -> platform::MediaPlayer * {
        auto *player = new platform::MpvPlayerController(parent);
        player->attachVideoOutput();
        return player;
    };
    s.createCast = [](QObject *parent) { return new PlayerCastService(parent); };
    // The reset itself is a plain synchronous call; co_return turns the lambda into a coroutine so
    // that it fits the awaited signature, and an exception from the reset arrives at the co_await
    // in _prepareWindowAndMedia.
    s.resetPlaybackWindow = []() -> QCoro::Task<> {
        WindowsPlayerShellService::shared()->resetPlaybackWindow();
        co_return;
    };
    return s;
}

void PlayerScreenController::setServicesFactory(std::function<Services()> factory)
{
    // Only controllers built afterwards are affected, because a controller keeps its own copy of
    // the Services it was built with.
    servicesFactory() = std::move(factory);
}

PlayerScreenController::PlayerScreenController(QObject *parent)
    : PlayerScreenController(defaultServices(), parent)
{
}

PlayerScreenController::PlayerScreenController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_session(new PlayerSessionController(this))
{
    if (!m_services.shell)
        m_services.shell = WindowsPlayerShellService::shared();
    if (!m_services.window)
        m_services.window = platform::WindowService::instance();
    // Taken over by the cast part below.
    PlayerCastService *castService = m_services.createCast ? m_services.createCast(this) : nullptr;
    m_notifications = new PlayerNotificationService(this);
    m_tray = new PlayerSystemTrayService(this);

    // The timers must exist before the parts and the connections below, which use them. The
    // progress timer stays out of the single-shot loop because it has to repeat.
    Clock &clock = Clock::instance();
    m_controlsHideTimer = clock.createTimer(this);
    m_cursorHideTimer = clock.createTimer(this);
    m_progressTimer = clock.createTimer(this);
    m_osdTimer = clock.createTimer(this);
    for (ClockTimer *t : {m_controlsHideTimer, m_cursorHideTimer, m_osdTimer})
        t->setSingleShot(true);
    // PlayerInput gets a function rather than values, so each reading reflects the state at the
    // moment it asks, including whether the screen is still alive.
    m_input = new PlayerInput(
        [this] {
            const PlayerDisplayState &s = state();
            return PlayerInput::Reading{.alive = _alive(),
                                        .ready = s.ready,
                                        .live = live(),
                                        .position = s.position,
                                        .duration = s.duration,
                                        .volume = s.volume,
                                        .speed = s.speed,
                                        .previewing = s.draggingSeek,
                                        .seekPreview = s.seekPreview};
        },
        this);
    m_castPart = new PlayerCastController(*this, *m_session, castService, this);
    m_next = new NextEpisodeController(*this, m_services.catalog, this);

    connect(m_controlsHideTimer, &ClockTimer::timeout, this, [this] {
        // A paused player, an open panel, a seek preview and a stream that
        // failed keep the controls.
        const PlayerDisplayState &s = state();
        if (s.playing && s.panel == PlayerPanel::None && !s.draggingSeek && !s.failureText)
            _updatePlayerUi([](PlayerDisplayState &st) { st.controlsVisible = false; });
    });
    // The pointer is hidden only in fullscreen during playback. When the timer fires in another
    // state nothing happens, and since it is single-shot it does not try again until
    // _scheduleCursorHide restarts it.
    connect(m_cursorHideTimer, &ClockTimer::timeout, this, [this] {
        if (state().fullscreen && state().playing && !state().failureText)
            _updatePlayerUi([](PlayerDisplayState &st) { st.cursorVisible = false; });
    });
    connect(m_osdTimer, &ClockTimer::timeout, this,
            [this] { _updatePlayerUi([](PlayerDisplayState &st) { st.osdText.reset(); }); });
    connect(m_progressTimer, &ClockTimer::timeout, this, [this] { m_tasks.start(_periodicSave()); });
    _bindInput();

    // Position and duration share one signal because the labels, the seek range and live() are
    // computed from them; a new duration can change all of these at once.
    connect(m_session, &PlayerSessionController::positionChanged, this,
            &PlayerScreenController::timelineChanged);
    connect(m_session, &PlayerSessionController::durationChanged, this,
            &PlayerScreenController::timelineChanged);
    // Connected after m_next is made, since _onStateUpdated calls it without a null check.
    connect(m_session, &PlayerSessionController::updated, this, &PlayerScreenController::_onStateUpdated);
}

PlayerScreenController::~PlayerScreenController()
{
    // Covers an owner that never called dispose(). It has to happen in this destructor, while the
    // members still exist; QObject deletes the children only afterwards. After an earlier
    // dispose() it returns at once.
    dispose();
}

void PlayerScreenController::setItem(const CatalogItemModel &item, const CatalogSourceModel &source)
{
    m_item = item;
    m_source = source;
    m_itemSet = true;
    Q_EMIT itemChanged();
}

QVariant PlayerScreenController::itemValue() const
{
    return QVariant::fromValue(m_item);
}

void PlayerScreenController::setItemValue(const QVariant &item)
{
    // A variant that does not hold a catalog item is ignored: the previous item stays and no
    // signal goes out.
    if (const auto value = variantValue<CatalogItemModel>(item)) {
        m_item = *value;
        m_itemSet = true;
        Q_EMIT itemChanged();
    }
}

QVariant PlayerScreenController::sourceValue() const
{
    return QVariant::fromValue(m_source);
}

void PlayerScreenController::setSourceValue(const QVariant &source)
{
    if (const auto value = variantValue<CatalogSourceModel>(source)) {
        m_source = *value;
        Q_EMIT itemChanged();
    }
}

Navigator *PlayerScreenController::navigator() const
{
    return m_navigator;
}

NavigatorRoute *PlayerScreenController::route() const
{
    return m_route;
}

void PlayerScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT routeChanged();
}

void PlayerScreenController::setRoute(NavigatorRoute *route)
{
    if (m_route == route)
        return;
    m_route = route;
    // Remembers that a route was given, apart from the pointer itself. m_route becomes null when
    // the route is deleted, and without this flag _mounted() would take that for a screen that
    // never had one.
    m_routeSet = route != nullptr;
    Q_EMIT routeChanged();
}

// ---- State -----------------------------------------------------------------

bool PlayerScreenController::_mounted() const
{
    // A screen is in the tree while its route is on the stack; without a
    // route (a screen built on its own) until it is disposed.
    if (!m_routeSet)
        return true;
    // A deleted route reads as null here and counts as gone, the same as a completed one.
    return m_route && !m_route->isCompleted();
}

bool PlayerScreenController::_alive() const
{
    return !m_disposed && _mounted();
}

// The gate for state changes in this class: late events, timers and finished waits may call it
// freely, and after disposal or once the route has completed the change is dropped.
void PlayerScreenController::_updatePlayerUi(const std::function<void(PlayerDisplayState &)> &change)
{
    if (!_alive())
        return;
    m_session->update(change);
}

QString PlayerScreenController::displayTitle() const
{
    return _displayTitle(m_item, m_source);
}

bool PlayerScreenController::live() const
{
    return _isLive(m_item, state().duration);
}

QString PlayerScreenController::positionLabel() const
{
    return live() ? QStringLiteral("AO VIVO") : _format(state().position);
}

QString PlayerScreenController::durationLabel() const
{
    return live() ? QStringLiteral("LIVE") : _format(state().duration);
}

double PlayerScreenController::seekMaximum() const
{
    const qint64 duration = state().duration.count();
    // An unknown duration gives a range of 1 rather than 0, so the seek bar never has an empty
    // range.
    return duration > 0 ? double(duration) : 1.0;
}

double PlayerScreenController::seekValue() const
{
    if (live())
        return seekMaximum();
    // Keeps the thumb inside the bar when the player's position runs past its duration: position
    // 95000 with duration 90000 gives 90000. A live stream takes the branch above and shows a full
    // bar.
    return std::clamp(double(state().position.count()), 0.0, seekMaximum());
}

QString PlayerScreenController::seekPreviewText() const
{
    return QStringLiteral("Ir para ") + _format(state().seekPreview);
}

QString PlayerScreenController::speedLabel() const
{
    return player_rules::speedLabel(state().speed);
}

bool PlayerScreenController::shownMuted() const
{
    return state().muted || state().volume <= 0;
}

QString PlayerScreenController::subtitleText() const
{
    return m_player ? m_player->subtitleText() : QString();
}

// Runs after each session update. Each derived value is compared with the last one announced, so a
// position tick does not make QML reevaluate an unchanged speed label or mute icon.
void PlayerScreenController::_onStateUpdated()
{
    if (const QString preview = seekPreviewText(); preview != m_lastSeekPreview) {
        m_lastSeekPreview = preview;
        Q_EMIT seekPreviewTextChanged();
    }
    if (const QString speed = speedLabel(); speed != m_lastSpeed) {
        m_lastSpeed = speed;
        Q_EMIT speedLabelChanged();
    }
    if (const bool muted = shownMuted(); muted != m_lastShownMuted) {
        m_lastShownMuted = muted;
        Q_EMIT shownMutedChanged();
    }
    // The lines are built only while the panel is open, since they hold the position and would
    // otherwise be rebuilt during normal playback. Closing the panel leaves the last lines in
    // place.
    if (state().panel == PlayerPanel::Diagnostic) {
        const PlayerDisplayState &s = state();
        const QVariantList lines = player_rules::diagnosticLines({s.position, s.duration, live(), s.volume,
                                                                  s.speed, s.playing, s.buffering, s.ready,
                                                                  s.activeCastDevice, s.castDiagnostic});
        if (lines != m_diagnosticLines) {
            m_diagnosticLines = lines;
            Q_EMIT diagnosticLinesChanged();
        }
    }
    m_next->refresh();
    _updateDisplayAwake();
}

void PlayerScreenController::_updateDisplayAwake()
{
    // Only while a picture moves: a paused frame, audio alone and a gone
    // screen let the display sleep.
    m_displayAwake.setActive(_alive() && state().playing && m_player && !m_player->videoSize().isEmpty());
}

QString PlayerScreenController::_accessToken() const
{
    // Read anew for each save instead of being kept, so a session that changes during playback is
    // picked up. Without a session the token is empty, which makes both save methods skip.
    const std::optional<AuthSessionModel> &session = SessaoService::instance().session();
    return session ? session->accessToken : QString();
}

void PlayerScreenController::_complete(const PlayerResult &result)
{
    // The value is built once so that the route's result and the finished signal carry the same
    // PlayerResult. With no navigator or route, only the signal is sent.
    const QVariant value = QVariant::fromValue(result);
    if (m_navigator && m_route)
        m_navigator->remove(m_route, value);
    Q_EMIT finished(value);
}

// ---- Opening ---------------------------------------------------------------

void PlayerScreenController::start()
{
    // A screen starts at most once, and one that was disposed first never creates a player.
    if (m_started || m_disposed)
        return;
    m_started = true;

    // 1. The window's events.
    if (platform::WindowService *window = m_services.window) {
        // The connections are kept because the window is not owned by this object: dispose() has
        // to cut them itself, which may be well before the controller is destroyed.
        m_windowEvents << connect(window, &platform::WindowService::maximizedChanged, this, [this, window] {
            const bool maximized = window->isMaximized();
            _updatePlayerUi([maximized](PlayerDisplayState &s) { s.maximized = maximized; });
        });
        m_windowEvents << connect(window, &platform::WindowService::activeChanged, this, [this, window] {
            if (window->isActive() && !m_disposed)
                Q_EMIT focusRequested();
        });
    }

    // 2. The player and its video output; 3. its streams.
    if (m_services.createPlayer)
        m_player = m_services.createPlayer(this);
    // QML learns of the player, and the streams are bound, before the preparation begins, so that
    // the events caused by opening the media find their handlers connected.
    Q_EMIT mediaPlayerChanged();
    _bindPlayerStreams();

    // 4. The window and the media, not awaited.
    m_tasks.start(_prepareWindowAndMedia());

    // 5. Notifications and the tray icon, not awaited.
    m_notifications->initialize();
    m_tray->initialize();
}

void PlayerScreenController::afterFirstFrame()
{
    if (!_alive())
        return;
    Q_EMIT focusRequested();
    _scheduleControlsHide();
    _scheduleCursorHide();
}

// Each step depends on the one before: the window is reset, the state is brought in line with it
// and marked ready, the player's properties are set, and only then is the media opened, so the
// cache settings are in place for the stream.
QCoro::Task<> PlayerScreenController::_prepareWindowAndMedia()
{
    if (m_services.resetPlaybackWindow) {
        const auto reset = co_await m_tasks.attempt(m_services.resetPlaybackWindow());
        if (reset.ended() || !reset)
            co_return; // a failed reset ends the preparation silently
    }
    if (!_alive())
        co_return;
    _updatePlayerUi([](PlayerDisplayState &s) {
        s.fullscreen = false;
        s.maximized = false;
        s.ready = true;
    });
    const bool configured = co_await _configureMpv();
    if (!configured || m_disposed)
        co_return;
    co_await _openMedia();
}

QCoro::Task<bool> PlayerScreenController::_configureMpv()
{
    static constexpr std::pair<const char *, const char *> properties[] = {
        {"cache", "yes"},
        {"cache-secs", "30"},
        {"demuxer-max-bytes", "50MiB"},
    };
    for (const auto &[name, value] : properties) {
        // Checked on each pass, because the player may have been deleted during the previous wait;
        // m_player is then null.
        if (!m_player)
            co_return false;
        const auto set = co_await m_tasks.attempt(m_player->setPlayerProperty(name, value));
        if (set.ended())
            co_return false;
        // A property this libmpv refuses is logged by the player; the rest
        // still applies.
    }
    // True means the player is still there to use, not that each property was accepted. False
    // stops _prepareWindowAndMedia before it opens the media.
    co_return true;
}

QCoro::Task<> PlayerScreenController::_openMedia()
{
    if (!m_player)
        co_return;
    const auto opened = co_await m_tasks.attempt(m_player->open(m_source.streamUrl));
    if (opened.ended() || !opened || !*opened || !_alive())
        co_return; // the screen stays as the streams leave it

    // Resuming needs more than 5 stored seconds: 5 starts from the beginning, 6 resumes. A missing
    // position counts as 0, and a watched source starts over.
    const qint64 stored = m_source.positionSeconds.value_or(0);
    if (m_item.contentType != QLatin1String("live") && stored > resumeThresholdSeconds
        && !m_source.isWatched) {
        _updatePlayerUi([stored](PlayerDisplayState &s) { s.resumePosition = seconds(stored); });
        // Tried right away in case the duration is already known. If it is still 0, the position
        // stays pending and the durationChanged handler tries again.
        _applyResumePosition();
    }
    // Started only after a successful open, so a stream that never opened causes no periodic
    // saves. The interval is 15 seconds.
    m_progressTimer->setSingleShot(false);
    m_progressTimer->start(progressSaveMs);
}

void PlayerScreenController::_applyResumePosition()
{
    const PlayerDisplayState &s = state();
    if (!s.resumePosition || m_disposed || m_item.contentType == QLatin1String("live")
        || s.duration <= milliseconds(0))
        return;
    // Both values are copied before the reset below, because s refers to the state that the reset
    // changes.
    const milliseconds target = *s.resumePosition;
    const milliseconds duration = s.duration;
    // Cleared before the seek starts, so a further duration event cannot seek a second time and
    // pull the viewer back.
    _updatePlayerUi([](PlayerDisplayState &st) { st.resumePosition.reset(); });
    // A stored position at or past the end is dropped. With 600 s stored, a duration of 5400 s
    // seeks to 600 s, while one of 500 s plays from the start.
    if (target < duration)
        m_tasks.start(_seekForResume(target));
}

QCoro::Task<> PlayerScreenController::_seekForResume(milliseconds target)
{
    if (!m_player)
        co_return;
    const auto sought = co_await m_tasks.attempt(m_player->seek(target));
    if (sought.ended() || !_alive())
        co_return;
    // Sets the position directly, so the seek bar shows the target without waiting for the
    // player's next position event.
    _updatePlayerUi([target](PlayerDisplayState &s) { s.position = target; });
}

void PlayerScreenController::_bindPlayerStreams()
{
    if (!m_player)
        return;
    platform::MediaPlayer *p = m_player;
    m_playerStreams << connect(p, &platform::MediaPlayer::playingChanged, this, [this](bool playing) {
        _updatePlayerUi([playing](PlayerDisplayState &s) { s.playing = playing; });
    });
    m_playerStreams << connect(p, &platform::MediaPlayer::bufferingChanged, this, [this](bool buffering) {
        // A failed stream waits for nothing, whatever the player says.
        _updatePlayerUi([buffering](PlayerDisplayState &s) { s.buffering = buffering && !s.failureText; });
    });
    m_playerStreams << connect(p, &platform::MediaPlayer::failedChanged, this, [this](bool failed) {
        if (!_alive())
            return;
        // Asked from the player again because the buffering handler suppresses the flag during a
        // failure; when the failure clears, the state would otherwise keep that suppressed value.
        const bool buffering = m_player && m_player->buffering();
        _updatePlayerUi([failed, buffering](PlayerDisplayState &s) {
            if (failed) {
                s.failureText = QStringLiteral("Nao foi possivel reproduzir este conteudo.");
                s.controlsVisible = true;
                s.cursorVisible = true;
            } else {
                s.failureText.reset();
            }
            s.buffering = buffering && !failed;
        });
        if (failed) {
            // Stops countdowns begun before the failure, so the controls and pointer just shown
            // are not left with a pending hide.
            m_controlsHideTimer->stop();
            m_cursorHideTimer->stop();
        }
    });
    m_playerStreams << connect(
        p, &platform::MediaPlayer::positionChanged, this, [this](milliseconds position) {
            // A seek preview (keys, drag) and the seek bar's thumb own the
            // position while they last; while casting it is the receiver's.
            if (!_alive() || state().draggingSeek || m_seekBarDragging || state().activeCastDevice)
                return;
            _updatePlayerUi([position](PlayerDisplayState &s) { s.position = position; });
            // Called after the state update, so the next-episode part finds the new position when
            // it reads the state.
            m_next->positionUpdated();
        });
    m_playerStreams << connect(
        p, &platform::MediaPlayer::durationChanged, this, [this](milliseconds duration) {
            if (!_alive())
                return;
            _updatePlayerUi([duration](PlayerDisplayState &s) { s.duration = duration; });
            _applyResumePosition();
        });
    m_playerStreams << connect(p, &platform::MediaPlayer::volumeChanged, this, [this](double volume) {
        _updatePlayerUi([volume](PlayerDisplayState &s) {
            s.volume = volume;
            // Remembers the last audible level for unmuting. Going from 60 to 0 keeps 60, and
            // volumes reported while muted do not replace it.
            if (!s.muted && volume > 0)
                s.volumeBeforeMute = volume;
        });
    });
    m_playerStreams << connect(p, &platform::MediaPlayer::subtitleTextChanged, this,
                               &PlayerScreenController::subtitleTextChanged);
    m_playerStreams << connect(p, &platform::MediaPlayer::videoSizeChanged, this,
                               &PlayerScreenController::_updateDisplayAwake);
}

void PlayerScreenController::_unbindPlayerStreams()
{
    for (const QMetaObject::Connection &c : std::as_const(m_playerStreams))
        disconnect(c);
    m_playerStreams.clear();
}

// ---- Disposal --------------------------------------------------------------

void PlayerScreenController::dispose()
{
    if (m_disposed)
        return;
    // 1.
    m_disposed = true;
    if (!m_started) {
        // Before start() there is no player, no window connection and no progress to save, so only
        // the parts and the task scope need ending.
        m_input->dispose();
        m_castPart->dispose();
        m_next->dispose();
        m_tasks.end();
        return;
    }
    // 2.
    if (m_services.shell)
        m_services.shell->clearTransientWindowState();
    // 3.
    for (const QMetaObject::Connection &c : std::as_const(m_windowEvents))
        disconnect(c);
    m_windowEvents.clear();
    // 4. The timers, the parts' with them (the input's burst, the pointer's
    // rest), then 5. the subscriptions (the cast's status with the cast's
    // timers, the player's streams).
    for (ClockTimer *t : {m_controlsHideTimer, m_cursorHideTimer, m_progressTimer, m_osdTimer})
        t->stop();
    m_input->dispose();
    m_next->dispose();
    m_castPart->dispose();
    _unbindPlayerStreams();
    // 6. One more save, which runs on by itself (the program's exit waits
    // for it a little).
    _saveProgressAtExit();
    // 7. The focus node is the view's; the session controller goes with
    // this object.
    m_displayAwake.setActive(false);
    // 8. The cast service ends on its own time, outside this screen.
    m_castPart->releaseService();
    // 9.
    if (m_player) {
        // Comes after the streams are unbound and the last save has read the state, so whatever
        // the player reports while stopping cannot alter the saved position.
        m_player->stop();
        m_player->dispose();
    }
    m_tasks.end();
}

// ---- Controls and messages -------------------------------------------------

void PlayerScreenController::_showOsd(const QString &text, const QString &icon)
{
    if (!_alive())
        return;
    // Restarts the countdown for each message. One shown at 0 ms and another at 1000 ms clear at
    // 2200 ms; otherwise the first countdown would remove the second at 1200 ms.
    m_osdTimer->stop();
    _updatePlayerUi([&](PlayerDisplayState &s) {
        s.osdText = text;
        s.osdIcon = icon;
        s.controlsVisible = true;
    });
    m_osdTimer->start(osdMs);
}

void PlayerScreenController::_showControls()
{
    if (!_alive())
        return;
    _updatePlayerUi([](PlayerDisplayState &s) {
        s.controlsVisible = true;
        s.cursorVisible = true;
    });
    _scheduleControlsHide();
    _scheduleCursorHide();
}

void PlayerScreenController::_scheduleControlsHide()
{
    // Stopped before the checks, so that a call made with a panel open or a seek preview running
    // also cancels a countdown already under way.
    m_controlsHideTimer->stop();
    if (m_disposed || state().panel != PlayerPanel::None || state().draggingSeek)
        return;
    m_controlsHideTimer->start(controlsHideMs);
}

void PlayerScreenController::_scheduleCursorHide()
{
    m_cursorHideTimer->stop();
    if (m_disposed)
        return;
    m_cursorHideTimer->start(cursorHideMs);
}

// ---- Progress --------------------------------------------------------------

QCoro::Task<std::optional<PlaybackProgressModel>> PlayerScreenController::_saveProgress()
{
    const PlayerDisplayState &s = state();
    const QString token = _accessToken();
    // Skips a playback position under one second, a source without a positive id, a missing
    // session and missing services; the caller gets nullopt, as after a failure.
    if (s.position < seconds(1) || m_source.id <= 0 || token.isEmpty() || !m_services.playback)
        co_return std::nullopt;
    // Position and duration are taken before the wait, so the pair belongs to one moment. A live
    // stream sends 0 as its duration.
    const qint64 position = wholeSeconds(s.position);
    const qint64 duration = _isLive(m_item, s.duration) ? 0 : wholeSeconds(s.duration);
    auto saved = co_await m_tasks.attempt(
        sendProgress(m_services.playback, token, m_source.id, position, duration));
    if (saved.ended() || !saved)
        co_return std::nullopt;
    // The attempt wraps an optional, so there are two layers: the check above covers the wait
    // itself, and the value returned here can still be nullopt when the server call failed.
    co_return *saved;
}

QCoro::Task<> PlayerScreenController::_periodicSave()
{
    auto saved = co_await _saveProgress();
    Q_UNUSED(saved)
}

void PlayerScreenController::closePlayer()
{
    if (!_alive() || m_closing)
        return;
    m_tasks.start(_closePlayer());
}

QCoro::Task<> PlayerScreenController::_closePlayer()
{
    // Never set back to false, so repeated close requests, such as a second key press during the
    // save, are ignored by closePlayer().
    m_closing = true;
    // A keyboard seek still waiting to be carried out is done first, so that the saved position is
    // the one the viewer chose.
    if (m_input->keyboardSeekPending()) {
        co_await _commitKeyboardSeek(m_input->takeKeyboardSeek());
        if (!_alive())
            co_return;
    }
    if (!state().activeCastDevice) {
        // Without casting the save is awaited, because its result travels back with the route. If
        // the screen went away meanwhile, the route has nothing left to complete.
        const std::optional<PlaybackProgressModel> saved = co_await _saveProgress();
        if (!_alive()) {
            co_return;
        }
        _complete(PlayerResult{saved});
        co_return;
    }
    // Copied because the state's active device may change while the position is being fetched.
    const CastDeviceModel device = *state().activeCastDevice;
    const auto captured = co_await m_tasks.attempt(m_castPart->captureLatestPosition(device));
    // Tests m_disposed rather than _alive(): when the route has already completed, the save and
    // the disconnection still take place, and only the completion below is left out. A screen
    // disposed during the wait has made its own last save.
    if (captured.ended() || m_disposed)
        co_return;
    // Neither is awaited: the save runs on by itself, the disconnection with
    // the cast service.
    _saveProgressAtExit();
    m_castPart->startDisconnect();
    if (_alive())
        _complete(PlayerResult{});
}

// Unlike _saveProgress() this stays out of m_tasks, which dispose() ends, and does not ask
// _alive(), which is already false there. The state is read before the call returns, so the caller
// may go on tearing down.
void PlayerScreenController::_saveProgressAtExit()
{
    const PlayerDisplayState &s = state();
    const QString token = _accessToken();
    if (s.position >= seconds(1) && m_source.id > 0 && !token.isEmpty() && m_services.playback)
        ExitWork::start(sendProgressAtExit(m_services.playback, token, m_source.id, wholeSeconds(s.position),
                                           _isLive(m_item, s.duration) ? 0 : wholeSeconds(s.duration)));
}

} // namespace telvora
