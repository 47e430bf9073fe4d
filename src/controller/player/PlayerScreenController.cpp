#include "controller/player/PlayerScreenController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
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

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPlayerScreen, "telvora.player.screen")

namespace telvora {

using namespace player_rules;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

std::function<PlayerScreenController::Services()> &servicesFactory()
{
    static std::function<PlayerScreenController::Services()> factory;
    return factory;
}

PlayerScreenController::Services defaultServices()
{
    return servicesFactory() ? servicesFactory()() : PlayerScreenController::Services::real();
}

// The progress of one source, sent on its own: the frame holds copies only,
// so it may outlive the screen that started it.
QCoro::Task<std::optional<PlaybackProgressModel>> sendProgress(
    std::shared_ptr<const PlaybackService> playback, QString token, qint64 sourceId, qint64 positionSeconds,
    qint64 durationSeconds)
{
    try {
        PlaybackProgressModel saved = co_await playback->saveProgress(token, sourceId, positionSeconds,
                                                                      durationSeconds);
        co_return saved;
    } catch (const std::exception &error) {
        // Progress saves never surface: the next save tries again.
        qCDebug(lcPlayerScreen) << "progress not saved:" << Failure::of(error).message();
    } catch (...) {
        qCDebug(lcPlayerScreen) << "progress not saved";
    }
    co_return std::nullopt;
}

QCoro::Task<> sendProgressAtExit(std::shared_ptr<const PlaybackService> playback, QString token,
                                 qint64 sourceId, qint64 positionSeconds, qint64 durationSeconds)
{
    auto saved = co_await sendProgress(std::move(playback), std::move(token), sourceId, positionSeconds,
                                       durationSeconds);
    Q_UNUSED(saved)
}

// Starts a cast and hands back what its failure shows (none on success);
// never throws. The frame holds copies only.
QCoro::Task<std::optional<QString>> startCastReporting(PlayerCastService *cast, CastDeviceModel device,
                                                       QString image, seconds start, QString streamUrl,
                                                       QString title)
{
    std::exception_ptr error;
    try {
        QCoro::Task<> started = cast->startCast(device, image, start, streamUrl, title);
        co_await std::move(started);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCInfo(lcPlayerScreen) << "cast not started on" << device.id;
        co_return castFailureText(error, device);
    }
    co_return std::nullopt;
}

QCoro::Task<> disposeCastService(QPointer<PlayerCastService> cast)
{
    if (cast) {
        QCoro::Task<> disposed = cast->dispose();
        co_await std::move(disposed);
    }
    if (cast)
        cast->deleteLater();
}

} // namespace

PlayerScreenController::Services PlayerScreenController::Services::real()
{
    Services s;
    s.catalog = std::make_shared<const CatalogService>();
    s.playback = std::make_shared<const PlaybackService>();
    s.createPlayer = [](QObject *parent) -> platform::MediaPlayer * {
        auto *player = new platform::MpvPlayerController(parent);
        player->attachVideoOutput();
        return player;
    };
    s.createCast = [](QObject *parent) { return new PlayerCastService(parent); };
    s.resetPlaybackWindow = []() -> QCoro::Task<> {
        WindowsPlayerShellService::shared()->resetPlaybackWindow();
        co_return;
    };
    return s;
}

void PlayerScreenController::setServicesFactory(std::function<Services()> factory)
{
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
    m_cast = m_services.createCast ? m_services.createCast(this) : nullptr;
    m_notifications = new PlayerNotificationService(this);
    m_tray = new PlayerSystemTrayService(this);

    Clock &clock = Clock::instance();
    m_controlsHideTimer = clock.createTimer(this);
    m_cursorHideTimer = clock.createTimer(this);
    m_progressTimer = clock.createTimer(this);
    m_osdTimer = clock.createTimer(this);
    m_keyboardSeekTimer = clock.createTimer(this);
    m_castWatchdogTimer = clock.createTimer(this);
    m_castProbeTimer = clock.createTimer(this);
    m_pointerRestTimer = clock.createTimer(this);
    for (ClockTimer *t :
         {m_controlsHideTimer, m_cursorHideTimer, m_osdTimer, m_keyboardSeekTimer, m_pointerRestTimer})
        t->setSingleShot(true);

    connect(m_controlsHideTimer, &ClockTimer::timeout, this, [this] {
        // A paused player, an open panel, a seek preview and a stream that
        // failed keep the controls.
        const PlayerDisplayState &s = state();
        if (s.playing && s.panel == PlayerPanel::None && !s.draggingSeek && !s.failureText)
            _updatePlayerUi([](PlayerDisplayState &st) { st.controlsVisible = false; });
    });
    connect(m_cursorHideTimer, &ClockTimer::timeout, this, [this] {
        if (state().fullscreen && state().playing && !state().failureText)
            _updatePlayerUi([](PlayerDisplayState &st) { st.cursorVisible = false; });
    });
    connect(m_osdTimer, &ClockTimer::timeout, this,
            [this] { _updatePlayerUi([](PlayerDisplayState &st) { st.osdText.reset(); }); });
    connect(m_pointerRestTimer, &ClockTimer::timeout, this, [this] {
        if (_alive())
            _refreshNextCard();
    });
    connect(m_keyboardSeekTimer, &ClockTimer::timeout, this,
            [this] { m_tasks.start(_commitKeyboardSeek()); });
    connect(m_progressTimer, &ClockTimer::timeout, this, [this] { m_tasks.start(_periodicSave()); });
    connect(m_castWatchdogTimer, &ClockTimer::timeout, this, [this] {
        if (_alive() && state().activeCastDevice)
            m_tasks.start(_checkCastAlive(*state().activeCastDevice));
    });
    connect(m_castProbeTimer, &ClockTimer::timeout, this, [this] {
        // One reading at a time: a slow renderer's may take longer than the period.
        if (_alive() && state().activeCastDevice && m_castReadingInFlight != m_castGeneration)
            m_tasks.start(_refreshCastDiagnostic(*state().activeCastDevice));
    });

    connect(m_session, &PlayerSessionController::positionChanged, this,
            &PlayerScreenController::timelineChanged);
    connect(m_session, &PlayerSessionController::durationChanged, this,
            &PlayerScreenController::timelineChanged);
    connect(m_session, &PlayerSessionController::updated, this, &PlayerScreenController::_onStateUpdated);
    connect(m_session, &PlayerSessionController::castChanged, this,
            &PlayerScreenController::_refreshCastTiles);
}

PlayerScreenController::~PlayerScreenController()
{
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
    return m_route && !m_route->isCompleted();
}

bool PlayerScreenController::_alive() const
{
    return !m_disposed && _mounted();
}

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
    return duration > 0 ? double(duration) : 1.0;
}

double PlayerScreenController::seekValue() const
{
    if (live())
        return seekMaximum();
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
    _refreshNextCard();
    _updateDisplayAwake();
}

void PlayerScreenController::_refreshCastTiles()
{
    const PlayerDisplayState &s = state();
    const bool busy = s.connectingCastDeviceId.has_value() || s.disconnectingCastDeviceId.has_value();
    QVariantList tiles;
    for (const CastDeviceModel &device : s.castDevices) {
        tiles.append(QVariantMap{
            {QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("address"), device.address},
            {QStringLiteral("brand"), _brand(device)},
            {QStringLiteral("icon"), _castIcon(device)},
            {QStringLiteral("active"), s.activeCastDevice && s.activeCastDevice->id == device.id},
            {QStringLiteral("connecting"), s.connectingCastDeviceId == device.id},
            {QStringLiteral("disconnecting"), s.disconnectingCastDeviceId == device.id},
            {QStringLiteral("busy"), busy},
        });
    }
    if (tiles != m_castTiles) {
        m_castTiles = tiles;
        Q_EMIT castTilesChanged();
    }
}

void PlayerScreenController::_refreshNextCard()
{
    NextCard card;
    card.visible = _shouldShowNextEpisodePrompt();
    // A card that just appeared takes the controls' place.
    card.raised = nextEpisodeCardRaised(
        {.raisedNow = m_nextCard.raised,
         .controlsVisible = state().controlsVisible,
         .pointer = card.visible && m_nextCard.visible ? m_pointer : std::nullopt,
         .pointerMoving = m_pointerRestTimer->isActive(),
         .screen = m_screenSize,
         .cardHeight = m_nextCardHeight});
    if (card.visible && m_nextEpisode) {
        const qint64 n = std::clamp<qint64>(secondsLeft(state().position, state().duration), 0,
                                            nextEpisodePromptSeconds);
        card.line = QStringLiteral("%1 em %2s").arg(m_nextEpisode->label).arg(n);
        card.title = m_nextEpisode->title.trimmed().isEmpty() ? m_nextEpisode->source.rawTitle
                                                              : m_nextEpisode->title;
        card.progress = double(n) / double(nextEpisodePromptSeconds);
    }
    if (card == m_nextCard)
        return;
    const bool appeared = card.visible && !m_nextCard.visible;
    m_nextCard = card;
    Q_EMIT nextEpisodeChanged();
    if (appeared)
        Q_EMIT nextEpisodeFocusRequested();
}

double PlayerScreenController::nextEpisodeBottomMargin() const
{
    return m_nextCard.raised ? NextCardPlacement::raisedBottomMargin : NextCardPlacement::loweredBottomMargin;
}

void PlayerScreenController::setScreenSize(QSizeF size)
{
    if (size == m_screenSize)
        return;
    m_screenSize = size;
    Q_EMIT layoutChanged();
}

void PlayerScreenController::setNextEpisodeCardHeight(double height)
{
    if (height == m_nextCardHeight)
        return;
    m_nextCardHeight = height;
    Q_EMIT layoutChanged();
}

void PlayerScreenController::_updateDisplayAwake()
{
    // Only while a picture moves: a paused frame, audio alone and a gone
    // screen let the display sleep.
    m_displayAwake.setActive(_alive() && state().playing && m_player && !m_player->videoSize().isEmpty());
}

QString PlayerScreenController::_accessToken() const
{
    const std::optional<AuthSessionModel> &session = SessaoService::instance().session();
    return session ? session->accessToken : QString();
}

void PlayerScreenController::_complete(const PlayerResult &result)
{
    const QVariant value = QVariant::fromValue(result);
    if (m_navigator && m_route)
        m_navigator->remove(m_route, value);
    Q_EMIT finished(value);
}

// ---- Opening ---------------------------------------------------------------

void PlayerScreenController::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;

    // 1. The window's events.
    if (platform::WindowService *window = m_services.window) {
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
        if (!m_player)
            co_return false;
        const auto set = co_await m_tasks.attempt(m_player->setPlayerProperty(name, value));
        if (set.ended())
            co_return false;
        // A property this libmpv refuses is logged by the player; the rest
        // still applies.
    }
    co_return true;
}

QCoro::Task<> PlayerScreenController::_openMedia()
{
    if (!m_player)
        co_return;
    const auto opened = co_await m_tasks.attempt(m_player->open(m_source.streamUrl));
    if (opened.ended() || !opened || !*opened || !_alive())
        co_return; // the screen stays as the streams leave it

    const qint64 stored = m_source.positionSeconds.value_or(0);
    if (m_item.contentType != QLatin1String("live") && stored > resumeThresholdSeconds
        && !m_source.isWatched) {
        _updatePlayerUi([stored](PlayerDisplayState &s) { s.resumePosition = seconds(stored); });
        _applyResumePosition();
    }
    m_progressTimer->setSingleShot(false);
    m_progressTimer->start(progressSaveMs);
}

void PlayerScreenController::_applyResumePosition()
{
    const PlayerDisplayState &s = state();
    if (!s.resumePosition || m_disposed || m_item.contentType == QLatin1String("live")
        || s.duration <= milliseconds(0))
        return;
    const milliseconds target = *s.resumePosition;
    const milliseconds duration = s.duration;
    _updatePlayerUi([](PlayerDisplayState &st) { st.resumePosition.reset(); });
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
            _maybeLoadNextEpisode();
            _maybeAutoPlayNextEpisode();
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
    // 4.
    for (ClockTimer *t : {m_controlsHideTimer, m_cursorHideTimer, m_progressTimer, m_osdTimer,
                          m_keyboardSeekTimer, m_castWatchdogTimer, m_castProbeTimer, m_pointerRestTimer})
        t->stop();
    // 5.
    m_castStatus.reset();
    _unbindPlayerStreams();
    // 6. One more save, which runs on by itself (the program's exit waits
    // for it a little).
    const PlayerDisplayState &s = state();
    const QString token = _accessToken();
    if (s.position >= seconds(1) && m_source.id > 0 && !token.isEmpty() && m_services.playback)
        ExitWork::start(sendProgressAtExit(m_services.playback, token, m_source.id, wholeSeconds(s.position),
                                           _isLive(m_item, s.duration) ? 0 : wholeSeconds(s.duration)));
    // 7. The focus node is the view's; the session controller goes with
    // this object.
    m_displayAwake.setActive(false);
    // 8. The cast service ends on its own time, outside this screen.
    if (m_cast) {
        QPointer<PlayerCastService> cast = m_cast;
        m_cast->setParent(nullptr);
        m_cast = nullptr;
        ExitWork::start(disposeCastService(cast));
    }
    // 9.
    if (m_player) {
        m_player->stop();
        m_player->dispose();
    }
    m_tasks.end();
}

// ---- Controls, pointer and messages ----------------------------------------

void PlayerScreenController::_showOsd(const QString &text, const QString &icon)
{
    if (!_alive())
        return;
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

void PlayerScreenController::pointerMoved(double x, double y)
{
    const QPointF at(x, y);
    if (m_pointer == at)
        return;
    m_pointer = at;
    if (!m_disposed)
        m_pointerRestTimer->start(NextCardPlacement::pointerRestMs);
    _showControls();
}

void PlayerScreenController::tapped()
{
    _showControls();
}

void PlayerScreenController::doubleTapped()
{
    toggleFullscreen();
}

// ---- Actions ---------------------------------------------------------------

void PlayerScreenController::togglePlay()
{
    if (!_alive() || !m_player)
        return;
    if (state().playing) {
        m_player->pause();
        _showOsd(QStringLiteral("Pausado"), QStringLiteral("pause"));
    } else {
        m_player->play();
        _showOsd(QStringLiteral("Reproduzindo"), QStringLiteral("play_arrow"));
    }
    _scheduleControlsHide();
}

void PlayerScreenController::seekRelative(int secondsStep)
{
    if (!_alive())
        return;
    m_tasks.start(_seekRelative(seconds(secondsStep)));
}

QCoro::Task<> PlayerScreenController::_seekRelative(milliseconds step)
{
    if (live()) {
        _showOsd(QStringLiteral("Seek indisponivel ao vivo"), QStringLiteral("fiber_manual_record"));
        co_return;
    }
    if (!m_player)
        co_return;
    const milliseconds target = _boundDuration(state().position + step, state().duration);
    const auto sought = co_await m_tasks.attempt(m_player->seek(target));
    if (sought.ended() || !sought || !*sought)
        co_return; // a refused seek ends without its message
    _showOsd(relativeSeekMessage(step),
             step < milliseconds(0) ? QStringLiteral("replay") : QStringLiteral("forward"));
}

QCoro::Task<> PlayerScreenController::_seekTo(milliseconds target)
{
    if (live() || !m_player)
        co_return;
    m_keyboardSeekTimer->stop();
    const bool burstPending = m_keyboardSeekBase.has_value();
    m_keyboardSeekBase.reset();
    m_keyboardSeekDelta = milliseconds(0);
    if (burstPending) {
        // The discarded burst's preview goes with it, or position updates
        // would stay ignored.
        _updatePlayerUi([](PlayerDisplayState &s) { s.draggingSeek = false; });
    }
    const auto sought = co_await m_tasks.attempt(m_player->seek(_boundDuration(target, state().duration)));
    if (sought.ended() || !sought || !*sought)
        co_return;
    _showOsd(_format(target), QStringLiteral("schedule"));
}

void PlayerScreenController::_queueKeyboardSeek(milliseconds step)
{
    if (live()) {
        _showOsd(QStringLiteral("Seek indisponivel ao vivo"), QStringLiteral("fiber_manual_record"));
        return;
    }
    if (!m_keyboardSeekBase)
        m_keyboardSeekBase = state().position;
    m_keyboardSeekDelta += step;
    m_keyboardSeekTimer->stop();
    const milliseconds preview = _boundDuration(*m_keyboardSeekBase + m_keyboardSeekDelta, state().duration);
    _updatePlayerUi([preview](PlayerDisplayState &s) {
        s.controlsVisible = true;
        s.draggingSeek = true;
        s.seekPreview = preview;
    });
    _showOsd(keyboardSeekMessage(m_keyboardSeekDelta),
             m_keyboardSeekDelta >= milliseconds(0) ? QStringLiteral("keyboard_double_arrow_right")
                                                    : QStringLiteral("keyboard_double_arrow_left"));
    m_keyboardSeekTimer->start(keyboardSeekCommitMs);
}

QCoro::Task<> PlayerScreenController::_commitKeyboardSeek()
{
    const std::optional<milliseconds> base = std::exchange(m_keyboardSeekBase, std::nullopt);
    const milliseconds delta = std::exchange(m_keyboardSeekDelta, milliseconds(0));
    m_keyboardSeekTimer->stop();
    if (!base || delta == milliseconds(0) || live() || !m_player) {
        _updatePlayerUi([](PlayerDisplayState &s) { s.draggingSeek = false; });
        co_return;
    }
    const milliseconds target = _boundDuration(*base + delta, state().duration);
    const auto sought = co_await m_tasks.attempt(m_player->seek(target));
    if (sought.ended() || !_alive())
        co_return;
    if (!sought || !*sought) {
        // A refused seek leaves the position as it was, but not the preview.
        _updatePlayerUi([](PlayerDisplayState &s) { s.draggingSeek = false; });
        co_return;
    }
    _updatePlayerUi([target](PlayerDisplayState &s) {
        s.position = target;
        s.seekPreview = target;
        s.draggingSeek = false;
    });
    _scheduleControlsHide();
}

void PlayerScreenController::setVolume(double volume)
{
    if (!_alive() || !m_player)
        return;
    const double value = std::clamp(volume, 0.0, 100.0);
    if (value > 0)
        _updatePlayerUi([value](PlayerDisplayState &s) {
            s.volumeBeforeMute = value;
            s.muted = false;
        });
    m_player->setVolume(value);
    _showOsd(QStringLiteral("Volume %1%").arg(qint64(std::llround(value))),
             value <= 0 ? QStringLiteral("volume_off") : QStringLiteral("volume_up"));
}

void PlayerScreenController::toggleMute()
{
    if (!_alive() || !m_player)
        return;
    const bool muting = !state().muted;
    _updatePlayerUi([muting](PlayerDisplayState &s) {
        if (muting && s.volume > 0)
            s.volumeBeforeMute = s.volume;
        s.muted = muting;
    });
    m_player->setVolume(muting ? 0.0 : std::clamp(state().volumeBeforeMute, 1.0, 100.0));
    if (muting)
        _showOsd(QStringLiteral("Mudo"), QStringLiteral("volume_off"));
    else
        _showOsd(QStringLiteral("Audio ativado"), QStringLiteral("volume_up"));
}

void PlayerScreenController::cycleSpeed()
{
    if (_alive())
        _setSpeed(nextSpeedStep(state().speed));
}

void PlayerScreenController::_setSpeed(double speed)
{
    if (!_alive() || !m_player)
        return;
    _updatePlayerUi([speed](PlayerDisplayState &s) { s.speed = speed; });
    m_player->setRate(speed);
    _showOsd(player_rules::speedLabel(speed), QStringLiteral("speed"));
}

void PlayerScreenController::toggleMaximize()
{
    if (!_alive() || !m_services.shell)
        return;
    const bool maximized = m_services.shell->toggleMaximize();
    _updatePlayerUi([maximized](PlayerDisplayState &s) { s.maximized = maximized; });
    _showOsd(maximized ? QStringLiteral("Maximizado") : QStringLiteral("Janela restaurada"),
             QStringLiteral("crop_square"));
}

void PlayerScreenController::minimize()
{
    if (_alive() && m_services.window)
        m_services.window->minimize();
}

void PlayerScreenController::toggleFullscreen()
{
    if (!_alive() || !m_services.shell)
        return;
    const bool fullscreen = !state().fullscreen;
    m_services.shell->toggleFullscreen(state().fullscreen);
    _updatePlayerUi([fullscreen](PlayerDisplayState &s) { s.fullscreen = fullscreen; });
    _showOsd(fullscreen ? QStringLiteral("Fullscreen") : QStringLiteral("Janela"),
             QStringLiteral("fullscreen"));
}

void PlayerScreenController::togglePanel(PlayerPanel::Value panel)
{
    if (!_alive())
        return;
    _updatePlayerUi([panel](PlayerDisplayState &s) {
        s.controlsVisible = true;
        s.panel = s.panel == panel ? PlayerPanel::None : panel;
    });
    _scheduleControlsHide();
}

void PlayerScreenController::closePanel()
{
    if (!_alive())
        return;
    _updatePlayerUi([](PlayerDisplayState &s) { s.panel = PlayerPanel::None; });
    _scheduleControlsHide();
}

void PlayerScreenController::chooseQuality(const QString &label)
{
    if (label == QLatin1String("Auto"))
        _showOsd(QStringLiteral("Qualidade automatica"), QStringLiteral("hd"));
    else
        _showOsd(label + QStringLiteral(" pendente"), QStringLiteral("hd"));
}

void PlayerScreenController::_handleEscape()
{
    if (state().fullscreen && m_services.shell) {
        m_services.shell->exitFullscreen();
        _updatePlayerUi([](PlayerDisplayState &s) { s.fullscreen = false; });
    }
    closePlayer();
}

bool PlayerScreenController::handleKey(int key, int modifierBits)
{
    // Before the window and the player are ready nothing reacts.
    if (!_alive() || !state().ready)
        return false;
    const auto modifiers = Qt::KeyboardModifiers::fromInt(modifierBits);
    if (const std::optional<milliseconds> step = arrowSeekStep(key, modifiers)) {
        _queueKeyboardSeek(*step);
        return true;
    }
    if (const std::optional<int> digit = _digitForKey(key, modifiers)) {
        if (!live() && state().duration > milliseconds(0))
            m_tasks.start(
                _seekTo(milliseconds(std::llround(double(state().duration.count()) * *digit / 10.0))));
        return true;
    }
    switch (key) {
    case Qt::Key_Space: togglePlay(); return true;
    case Qt::Key_F: toggleFullscreen(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers & Qt::AltModifier) {
            toggleFullscreen();
            return true;
        }
        return false;
    case Qt::Key_M: toggleMute(); return true;
    case Qt::Key_Escape: _handleEscape(); return true;
    case Qt::Key_Up: setVolume(state().volume + 5); return true;
    case Qt::Key_Down: setVolume(state().volume - 5); return true;
    case Qt::Key_BracketLeft: _setSpeed(std::clamp(state().speed - 0.25, 0.5, 2.0)); return true;
    case Qt::Key_BracketRight: _setSpeed(std::clamp(state().speed + 0.25, 0.5, 2.0)); return true;
    case Qt::Key_D: togglePanel(PlayerPanel::Diagnostic); return true;
    case Qt::Key_Q: togglePanel(PlayerPanel::Quality); return true;
    default: return false;
    }
}

void PlayerScreenController::wheel(int angleDeltaY, int modifierBits)
{
    if (!_alive() || !state().ready)
        return;
    // No vertical movement (a sideways scroll or tilt) does nothing.
    if (angleDeltaY == 0)
        return;
    const int notches = m_wheel.add(angleDeltaY);
    if (notches == 0)
        return;
    // Turned away from the user (up): volume up, or 30 s back with Shift.
    if (Qt::KeyboardModifiers::fromInt(modifierBits) & Qt::ShiftModifier)
        m_tasks.start(_seekRelative(seconds(-30 * notches)));
    else
        setVolume(state().volume + 5.0 * notches);
}

void PlayerScreenController::dragStarted(double x, double y)
{
    if (!_alive())
        return;
    _updatePlayerUi([x, y](PlayerDisplayState &s) {
        s.dragStart = QPointF(x, y);
        s.seekPreview = s.position;
        s.draggingSeek = false;
    });
}

void PlayerScreenController::dragMoved(double x, double)
{
    if (!_alive() || !state().dragStart || live())
        return;
    const double offset = x - state().dragStart->x();
    if (std::abs(offset) < 10)
        return;
    const milliseconds step(std::llround(offset / 50.0 * 1000.0));
    const milliseconds preview = _boundDuration(state().position + step, state().duration);
    _updatePlayerUi([preview](PlayerDisplayState &s) {
        s.draggingSeek = true;
        s.controlsVisible = true;
        s.seekPreview = preview;
    });
}

void PlayerScreenController::dragEnded()
{
    if (!_alive())
        return;
    if (state().draggingSeek)
        m_tasks.start(_seekTo(state().seekPreview));
    _updatePlayerUi([](PlayerDisplayState &s) {
        s.draggingSeek = false;
        s.dragStart.reset();
    });
    _scheduleControlsHide();
}

void PlayerScreenController::seekBarMoved(double positionMs)
{
    if (!_alive() || live())
        return;
    m_seekBarDragging = true;
    const milliseconds position(std::llround(positionMs));
    _updatePlayerUi([position](PlayerDisplayState &s) { s.position = position; });
}

void PlayerScreenController::seekBarReleased(double positionMs)
{
    if (!_alive())
        return;
    m_tasks.start(_seekBarRelease(milliseconds(std::llround(positionMs))));
}

QCoro::Task<> PlayerScreenController::_seekBarRelease(milliseconds target)
{
    co_await _seekTo(target);
    // Position updates follow the player again once it has the new one.
    m_seekBarDragging = false;
}

// ---- Progress --------------------------------------------------------------

QCoro::Task<std::optional<PlaybackProgressModel>> PlayerScreenController::_saveProgress()
{
    const PlayerDisplayState &s = state();
    const QString token = _accessToken();
    if (s.position < seconds(1) || m_source.id <= 0 || token.isEmpty() || !m_services.playback)
        co_return std::nullopt;
    const qint64 position = wholeSeconds(s.position);
    const qint64 duration = _isLive(m_item, s.duration) ? 0 : wholeSeconds(s.duration);
    auto saved = co_await m_tasks.attempt(
        sendProgress(m_services.playback, token, m_source.id, position, duration));
    if (saved.ended() || !saved)
        co_return std::nullopt;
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
    m_closing = true;
    if (m_keyboardSeekBase) {
        co_await _commitKeyboardSeek();
        if (!_alive())
            co_return;
    }
    if (!state().activeCastDevice) {
        const std::optional<PlaybackProgressModel> saved = co_await _saveProgress();
        if (!_alive()) {
            co_return;
        }
        _complete(PlayerResult{saved});
        co_return;
    }
    const CastDeviceModel device = *state().activeCastDevice;
    co_await _captureLatestCastPosition(device);
    if (m_disposed)
        co_return;
    // Neither is awaited: the save runs on by itself, the disconnection with
    // the cast service.
    const PlayerDisplayState &s = state();
    const QString token = _accessToken();
    if (s.position >= seconds(1) && m_source.id > 0 && !token.isEmpty() && m_services.playback)
        ExitWork::start(sendProgressAtExit(m_services.playback, token, m_source.id, wholeSeconds(s.position),
                                           _isLive(m_item, s.duration) ? 0 : wholeSeconds(s.duration)));
    m_tasks.start(_disconnectCast());
    if (_alive())
        _complete(PlayerResult{});
}

// ---- Next episode ----------------------------------------------------------

milliseconds PlayerScreenController::_timeUntilEnd() const
{
    const PlayerDisplayState &s = state();
    if (s.duration <= milliseconds(0))
        return milliseconds(0);
    return std::max(milliseconds(0), s.duration - s.position);
}

bool PlayerScreenController::_canUseNextEpisodeAutoplay() const
{
    return m_item.contentType == QLatin1String("series") && m_source.id > 0 && m_source.seasonNumber
        && m_source.episodeNumber && !live() && state().duration > milliseconds(0);
}

bool PlayerScreenController::_shouldShowNextEpisodePrompt() const
{
    return _canUseNextEpisodeAutoplay() && m_nextEpisode && !m_nextDismissed && !m_nextOpening
        && wholeSeconds(_timeUntilEnd()) <= nextEpisodePromptSeconds;
}

void PlayerScreenController::_maybeLoadNextEpisode()
{
    if (!_canUseNextEpisodeAutoplay() || m_nextRequested || m_nextEpisode
        || wholeSeconds(_timeUntilEnd()) > nextEpisodeQuerySeconds || !m_services.catalog)
        return;
    const QString token = _accessToken();
    if (token.isEmpty())
        return; // asked again on the next position update
    m_nextRequested = true;
    m_tasks.start(_loadNextEpisode(token));
}

QCoro::Task<> PlayerScreenController::_loadNextEpisode(QString token)
{
    const auto next = co_await m_tasks.attempt(m_services.catalog->nextEpisode(
        token, m_item.id, m_source.id, m_source.seasonNumber, m_source.episodeNumber, m_source.groupTitle));
    if (next.ended() || !_alive())
        co_return;
    if (!next) {
        qCDebug(lcPlayerScreen) << "no next episode:" << next.failure().message();
        co_return; // not asked again on this screen
    }
    if (!*next)
        co_return;
    m_nextEpisode = *next;
    _refreshNextCard();
}

void PlayerScreenController::_maybeAutoPlayNextEpisode()
{
    if (_shouldShowNextEpisodePrompt() && !m_nextOpening
        && wholeSeconds(_timeUntilEnd()) <= nextEpisodeAutoplaySeconds)
        m_tasks.start(_playNextEpisodeNow());
}

void PlayerScreenController::playNextEpisodeNow()
{
    if (_alive())
        m_tasks.start(_playNextEpisodeNow());
}

QCoro::Task<> PlayerScreenController::_playNextEpisodeNow()
{
    if (!m_nextEpisode || m_nextOpening)
        co_return;
    m_nextOpening = true;
    _refreshNextCard();
    const NextEpisodeModel next = *m_nextEpisode;
    const std::optional<PlaybackProgressModel> saved = co_await _saveProgress();
    Q_UNUSED(saved)
    if (!_alive())
        co_return;
    const QVariant item = QVariant::fromValue(next.item);
    const QVariant source = QVariant::fromValue(next.source);
    if (m_navigator && m_route && m_navigator->currentRoute() == m_route)
        m_navigator->replaceCurrent(QVariant(AppRoutes::player()),
                                    {{QStringLiteral("item"), item}, {QStringLiteral("source"), source}},
                                    RouteOptions{});
    Q_EMIT replacedByNextEpisode(item, source);
}

void PlayerScreenController::dismissNextEpisodePrompt()
{
    if (!_alive())
        return;
    m_nextDismissed = true;
    _updatePlayerUi([](PlayerDisplayState &) {});
}

// ---- Casting ---------------------------------------------------------------

void PlayerScreenController::openCastPanel()
{
    if (_alive())
        m_tasks.start(_openCastPanel());
}

QCoro::Task<> PlayerScreenController::_openCastPanel()
{
    if (state().panel != PlayerPanel::Cast) {
        _updatePlayerUi([](PlayerDisplayState &s) {
            s.panel = PlayerPanel::Cast;
            s.controlsVisible = true;
        });
        _scheduleControlsHide();
    }
    if (state().activeCastDevice)
        co_return; // the last scan's devices, without a new scan
    const auto waited = co_await m_tasks.attempt(delay(this, castScanDelayMs));
    if (waited.ended() || !_alive() || state().panel != PlayerPanel::Cast)
        co_return;
    co_await _scanCast();
}

void PlayerScreenController::scanCast()
{
    if (_alive())
        m_tasks.start(_scanCast());
}

QCoro::Task<> PlayerScreenController::_scanCast()
{
    if (state().castScanning || state().activeCastDevice || !m_cast)
        co_return;
    _updatePlayerUi([](PlayerDisplayState &s) {
        s.castScanning = true;
        s.panel = PlayerPanel::Cast;
        s.controlsVisible = true;
    });
    const auto waited = co_await m_tasks.attempt(delay(this, castScanDelayMs));
    if (waited.ended() || !_alive() || !m_cast)
        co_return;
    const auto devices = co_await m_tasks.attempt(m_cast->discoverDevices());
    if (devices.ended() || !_alive())
        co_return;
    const QList<CastDeviceModel> found = devices ? *devices : QList<CastDeviceModel>();
    _updatePlayerUi([&found](PlayerDisplayState &s) {
        s.castDevices = found;
        s.castScanning = false;
    });
    if (found.isEmpty())
        _showOsd(QStringLiteral("Nenhum dispositivo encontrado"), QStringLiteral("cast_connected"));
}

void PlayerScreenController::startCast(const QString &deviceId)
{
    if (!_alive())
        return;
    for (const CastDeviceModel &device : state().castDevices) {
        if (device.id == deviceId) {
            m_tasks.start(_startCast(device));
            return;
        }
    }
}

void PlayerScreenController::disconnectCast()
{
    if (_alive())
        m_tasks.start(_disconnectCast());
}

bool PlayerScreenController::_castIsCurrent(const QString &deviceId, quint64 generation) const
{
    return _alive() && generation == m_castGeneration && state().activeCastDevice
        && state().activeCastDevice->id == deviceId;
}

QCoro::Task<> PlayerScreenController::_startCast(CastDeviceModel device)
{
    const PlayerDisplayState &s = state();
    // The connecting and disconnecting ids are the tiles' lock.
    if (!m_cast || s.connectingCastDeviceId || s.disconnectingCastDeviceId
        || (s.activeCastDevice && s.activeCastDevice->id == device.id))
        co_return;
    const bool switching = s.activeCastDevice.has_value();
    const quint64 generation = ++m_castGeneration;
    if (switching) {
        // The cast service ends the old session before it connects the new
        // one: its disconnected status, its failed checks and its readings
        // belong to a cast that is going and must not end the new one.
        _cancelCastStatus();
        _stopCastWatchdog();
        _stopCastDiagnosticProbe(false);
    }
    const QString id = device.id;
    _updatePlayerUi([id](PlayerDisplayState &st) { st.connectingCastDeviceId = id; });

    const QString image = m_item.posterUrl && !m_item.posterUrl->isEmpty()
        ? *m_item.posterUrl
        : m_item.backdropUrl.value_or(QString());
    QCoro::Task<std::optional<QString>> starting = startCastReporting(
        m_cast, device, image, seconds(wholeSeconds(state().position)), m_source.streamUrl, displayTitle());
    const auto started = co_await m_tasks.attempt(std::move(starting));
    if (started.ended() || !_alive() || generation != m_castGeneration)
        co_return;
    if (!started || *started) {
        const QString failure = started ? **started : castFailureText(std::exception_ptr(), device);
        _updatePlayerUi([switching](PlayerDisplayState &st) {
            st.connectingCastDeviceId.reset();
            // A switch ended the old session before it failed.
            if (switching) {
                st.activeCastDevice.reset();
                st.castDiagnostic.reset();
            }
        });
        _showOsd(QStringLiteral("Falha no cast: ") + failure, QStringLiteral("error"));
        co_return;
    }

    // The local player waits, paused, for the user to take it up again.
    if (m_player)
        m_player->pause();
    // Active before the watchdog and the probe start, so the first reading
    // (at once) is taken for this device.
    _updatePlayerUi([&device](PlayerDisplayState &st) {
        st.activeCastDevice = device;
        st.connectingCastDeviceId.reset();
    });
    _bindCastState(device);
    _startCastWatchdog(device);
    _startCastDiagnosticProbe(device);
    _showOsd(QStringLiteral("Transmitindo em ") + device.name, QStringLiteral("cast_connected"));
}

void PlayerScreenController::_cancelCastStatus()
{
    if (!m_castStatus)
        return;
    // It may be the sender of the status being handled right now.
    CastSessionStatusStream *stream = m_castStatus.release();
    QObject::disconnect(stream, nullptr, this, nullptr);
    stream->deleteLater();
}

void PlayerScreenController::_bindCastState(const CastDeviceModel &device)
{
    _cancelCastStatus();
    if (!m_cast)
        return;
    m_castStatus = m_cast->activeSessionStatusStream();
    if (!m_castStatus)
        return;
    const QString id = device.id;
    const quint64 generation = m_castGeneration;
    connect(m_castStatus.get(), &CastSessionStatusStream::statusChanged, this,
            [this, id, generation](CastSessionStatus status) {
                // Only the receiver's end counts; a start or a disconnection
                // under way ends the cast its own way.
                if (status != CastSessionStatus::disconnected || !_castIsCurrent(id, generation)
                    || state().connectingCastDeviceId || state().disconnectingCastDeviceId)
                    return;
                _endCast(QStringLiteral("Cast desconectado na TV"));
            });
}

void PlayerScreenController::_startCastWatchdog(const CastDeviceModel &)
{
    _stopCastWatchdog();
    m_castWatchdogTimer->setSingleShot(false);
    m_castWatchdogTimer->start(castWatchdogMs);
}

QCoro::Task<> PlayerScreenController::_checkCastAlive(CastDeviceModel device)
{
    const quint64 generation = m_castGeneration;
    if (!m_cast || !_castIsCurrent(device.id, generation) || m_castCheckInFlight == generation)
        co_return;
    m_castCheckInFlight = generation;
    const auto alive = co_await m_tasks.attempt(m_cast->isActiveSessionAlive(device));
    if (alive.ended())
        co_return;
    if (m_castCheckInFlight == generation)
        m_castCheckInFlight.reset();
    if (!_castIsCurrent(device.id, generation) || state().connectingCastDeviceId
        || state().disconnectingCastDeviceId)
        co_return;
    if (alive && *alive) {
        _updatePlayerUi([](PlayerDisplayState &st) { st.castWatchdogFailures = 0; });
        co_return;
    }
    const int failures = state().castWatchdogFailures + 1;
    _updatePlayerUi([failures](PlayerDisplayState &st) { st.castWatchdogFailures = failures; });
    if (failures >= castWatchdogMisses)
        _endCast(QStringLiteral("Cast desconectado na TV"));
}

void PlayerScreenController::_startCastDiagnosticProbe(const CastDeviceModel &device)
{
    _stopCastDiagnosticProbe(true);
    m_tasks.start(_refreshCastDiagnostic(device));
    m_castProbeTimer->setSingleShot(false);
    m_castProbeTimer->start(castProbeMs);
}

QCoro::Task<> PlayerScreenController::_refreshCastDiagnostic(CastDeviceModel device)
{
    const quint64 generation = m_castGeneration;
    if (!m_cast || !_castIsCurrent(device.id, generation))
        co_return;
    m_castReadingInFlight = generation;
    const auto reading = co_await m_tasks.attempt(m_cast->activePlaybackDiagnostic(device));
    if (reading.ended())
        co_return;
    if (m_castReadingInFlight == generation)
        m_castReadingInFlight.reset();
    if (!reading || !_castIsCurrent(device.id, generation))
        co_return;
    _applyCastDiagnostic(*reading);
}

void PlayerScreenController::_applyCastDiagnostic(const CastPlaybackDiagnostic &reading)
{
    _updatePlayerUi([&reading](PlayerDisplayState &s) {
        s.castDiagnostic = reading;
        // A receiver that could not read its progress reports zeros, not a
        // position: the seek bar and the saves keep the last one.
        if (!reading.progressReadable)
            return;
        if (reading.remotePosition)
            s.position = *reading.remotePosition;
        if (reading.remoteDuration)
            s.duration = *reading.remoteDuration;
    });
}

QCoro::Task<> PlayerScreenController::_captureLatestCastPosition(CastDeviceModel device)
{
    // Failures are the reading's own (it never throws); a late one is dropped.
    co_await _refreshCastDiagnostic(std::move(device));
}

QCoro::Task<> PlayerScreenController::_disconnectCast()
{
    const PlayerDisplayState &s = state();
    if (s.connectingCastDeviceId || s.disconnectingCastDeviceId || !s.activeCastDevice || !m_cast)
        co_return;
    const QString id = s.activeCastDevice->id;
    // Our own disconnection ends the session on the receiver: its
    // disconnected status, a check or a reading on their way belong to the
    // cast that is ending.
    ++m_castGeneration;
    _cancelCastStatus();
    _stopCastWatchdog();
    _stopCastDiagnosticProbe(true);
    _updatePlayerUi([id](PlayerDisplayState &st) { st.disconnectingCastDeviceId = id; });
    const auto done = co_await m_tasks.attempt(m_cast->disconnect());
    if (done.ended() || !_alive())
        co_return;
    _endCast(QStringLiteral("Cast desconectado"));
}

void PlayerScreenController::_endCast(const QString &message)
{
    ++m_castGeneration;
    _cancelCastStatus();
    _stopCastWatchdog();
    _stopCastDiagnosticProbe(false);
    _updatePlayerUi([](PlayerDisplayState &st) {
        st.activeCastDevice.reset();
        st.castDiagnostic.reset();
        st.connectingCastDeviceId.reset();
        st.disconnectingCastDeviceId.reset();
    });
    _showOsd(message, QStringLiteral("cast"));
}

void PlayerScreenController::_stopCastWatchdog()
{
    m_castWatchdogTimer->stop();
    _updatePlayerUi([](PlayerDisplayState &s) { s.castWatchdogFailures = 0; });
}

void PlayerScreenController::_stopCastDiagnosticProbe(bool keepReading)
{
    m_castProbeTimer->stop();
    if (!keepReading)
        _updatePlayerUi([](PlayerDisplayState &s) { s.castDiagnostic.reset(); });
}

} // namespace telvora
