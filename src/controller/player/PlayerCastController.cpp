/*
 * Runs a cast from the player screen as coroutines in one task scope and keeps what the screen
 * shows of it in the display state, changed through the host. A successful start pauses local
 * playback, subscribes to the receiver's status and starts two repeating timers, one for liveness
 * checks and one for playback readings. The receiver's end, repeated failed checks and the user's
 * own disconnection all meet in _endCast(). A counter moves at every start and end; checks and
 * readings note it before they wait and compare it afterwards, so an answer meant for an older
 * cast changes nothing.
 */
#include "controller/player/PlayerCastController.h"

#include "controller/player/PlayerLog.h"
#include "controller/player/PlayerRules.h"
#include "controller/player/PlayerScreenHost.h"
#include "core/Clock.h"
#include "core/ExitWork.h"
#include "service/cast/PlayerCastService.h"

#include <QPointer>

namespace telvora {

using namespace player_rules;
using std::chrono::seconds;

namespace {

// Starts a cast and hands back what its failure shows (none on success);
// never throws. The frame holds copies only.
QCoro::Task<std::optional<QString>> startCastReporting(PlayerCastService *cast, CastDeviceModel device,
                                                       QString image, seconds start, QString streamUrl,
                                                       QString title)
{
    std::exception_ptr error;
    // Both the call and the wait sit inside the try, so whatever startCast() throws at either
    // point comes back to the caller as a text.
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

// The service can be destroyed while its dispose() is awaited, so the QPointer is tested again
// before deleteLater().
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

PlayerCastController::PlayerCastController(PlayerScreenHost &host, PlayerSessionController &session,
                                           PlayerCastService *service, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_session(session)
    , m_service(service)
    , m_watchdogTimer(Clock::instance().createTimer(this))
    , m_probeTimer(Clock::instance().createTimer(this))
{
    // As a child the service is deleted with this object, unless releaseService() has detached it
    // first.
    if (m_service)
        m_service->setParent(this);
    // _checkAlive() takes the device by value: its copy stays valid when activeCastDevice is reset
    // while the check waits.
    connect(m_watchdogTimer, &ClockTimer::timeout, this, [this] {
        if (_alive() && state().activeCastDevice)
            m_tasks.start(_checkAlive(*state().activeCastDevice));
    });
    // The mark holds the generation a reading was started for, not a plain flag: a reading still
    // waiting from cast 3 does not hold back the ticks of cast 4.
    connect(m_probeTimer, &ClockTimer::timeout, this, [this] {
        // One reading at a time: a slow renderer's may take longer than the period.
        if (_alive() && state().activeCastDevice && m_readingInFlight != m_generation)
            m_tasks.start(_refreshDiagnostic(*state().activeCastDevice));
    });
    connect(&m_session, &PlayerSessionController::castChanged, this, &PlayerCastController::_refreshTiles);
}

PlayerCastController::~PlayerCastController()
{
    // Covers an owner that has not called dispose(); after an earlier call this one returns at
    // once.
    dispose();
}

void PlayerCastController::dispose()
{
    if (m_disposed)
        return;
    // Set before the rest, so _alive() is already false for anything that runs while the timers,
    // the stream and the waits are ended.
    m_disposed = true;
    m_watchdogTimer->stop();
    m_probeTimer->stop();
    m_status.reset();
    m_tasks.end();
}

void PlayerCastController::releaseService()
{
    if (!m_service)
        return;
    QPointer<PlayerCastService> cast = m_service;
    // Detached before its end is started: as a child it would be deleted together with this
    // object, possibly in the middle of its own dispose(). With m_service null, a later scan,
    // start or check returns early.
    m_service->setParent(nullptr);
    m_service = nullptr;
    ExitWork::start(disposeCastService(cast));
}

bool PlayerCastController::_alive() const
{
    return !m_disposed && m_host.screenAlive();
}

const PlayerDisplayState &PlayerCastController::state() const
{
    return m_session.state();
}

void PlayerCastController::_refreshTiles()
{
    const PlayerDisplayState &s = state();
    // One flag for the whole list: while any device connects or disconnects, every tile is marked
    // busy, not just the one concerned.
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
    // The cast state can change without altering a tile, for instance when a new reading arrives;
    // the comparison spares QML a rebuild then.
    if (tiles != m_tiles) {
        m_tiles = tiles;
        Q_EMIT tilesChanged();
    }
}

void PlayerCastController::openPanel()
{
    if (_alive())
        m_tasks.start(_openPanel());
}

QCoro::Task<> PlayerCastController::_openPanel()
{
    if (state().panel != PlayerPanel::Cast) {
        m_host.changeState([](PlayerDisplayState &s) {
            s.panel = PlayerPanel::Cast;
            s.controlsVisible = true;
        });
        m_host.scheduleControlsHide();
    }
    if (state().activeCastDevice)
        co_return; // the last scan's devices, without a new scan
    // The panel may be closed or changed during this wait, and then no scan starts. _scan() waits
    // the same 180 ms again, so discovery begins some 360 ms after the button at the earliest.
    const auto waited = co_await m_tasks.attempt(delay(this, scanDelayMs));
    if (waited.ended() || !_alive() || state().panel != PlayerPanel::Cast)
        co_return;
    co_await _scan();
}

void PlayerCastController::scan()
{
    if (_alive())
        m_tasks.start(_scan());
}

QCoro::Task<> PlayerCastController::_scan()
{
    // castScanning is set before the first wait, so a second call during a scan ends here instead
    // of starting another discovery.
    if (state().castScanning || state().activeCastDevice || !m_service)
        co_return;
    m_host.changeState([](PlayerDisplayState &s) {
        s.castScanning = true;
        s.panel = PlayerPanel::Cast;
        s.controlsVisible = true;
    });
    const auto waited = co_await m_tasks.attempt(delay(this, scanDelayMs));
    if (waited.ended() || !_alive() || !m_service)
        co_return;
    const auto devices = co_await m_tasks.attempt(m_service->discoverDevices());
    if (devices.ended() || !_alive())
        co_return;
    // A discovery that failed counts as one that found nothing: the list is emptied and the
    // message below shows.
    const QList<CastDeviceModel> found = devices ? *devices : QList<CastDeviceModel>();
    m_host.changeState([&found](PlayerDisplayState &s) {
        s.castDevices = found;
        s.castScanning = false;
    });
    if (found.isEmpty())
        m_host.showMessage(QStringLiteral("Nenhum dispositivo encontrado"), QStringLiteral("cast_connected"));
}

void PlayerCastController::start(const QString &deviceId)
{
    if (!_alive())
        return;
    // Only a device of the last scan can be started; an unknown id does nothing. _start() takes a
    // copy, as a later scan replaces this list.
    for (const CastDeviceModel &device : state().castDevices) {
        if (device.id == deviceId) {
            m_tasks.start(_start(device));
            return;
        }
    }
}

void PlayerCastController::stop()
{
    if (_alive())
        m_tasks.start(_disconnect());
}

// Unlike stop() this does not ask _alive(), so the receiver is told to end even when the screen is
// closing. _disconnect() calls the service before its first wait; if the screen is gone by the
// time the answer comes, the state is left as it is.
void PlayerCastController::startDisconnect()
{
    m_tasks.start(_disconnect());
}

// The id alone cannot tell two casts to one device apart. A cast started as generation 1 and ended
// by the receiver leaves 2, and a new start on the same device takes 3, so an answer noted at 1
// fails here though the id matches.
bool PlayerCastController::_isCurrent(const QString &deviceId, quint64 generation) const
{
    return _alive() && generation == m_generation && state().activeCastDevice
        && state().activeCastDevice->id == deviceId;
}

QCoro::Task<> PlayerCastController::_start(CastDeviceModel device)
{
    const PlayerDisplayState &s = state();
    // The connecting and disconnecting ids are the tiles' lock.
    if (!m_service || s.connectingCastDeviceId || s.disconnectingCastDeviceId
        || (s.activeCastDevice && s.activeCastDevice->id == device.id))
        co_return;
    // Read now, because after the wait it decides whether a failure also has to clear the old
    // cast.
    const bool switching = s.activeCastDevice.has_value();
    const quint64 generation = ++m_generation;
    if (switching) {
        // The cast service ends the old session before it connects the new
        // one: its disconnected status, its failed checks and its readings
        // belong to a cast that is going and must not end the new one.
        _cancelStatus();
        _stopWatchdog();
        _stopDiagnosticProbe(false);
    }
    const QString id = device.id;
    // Locks the tiles before the first wait; a second tap meanwhile returns at the check above.
    m_host.changeState([id](PlayerDisplayState &st) { st.connectingCastDeviceId = id; });

    const CatalogItemModel &item = m_host.playingItem();
    // The backdrop stands in for a missing or empty poster; with neither, the image is an empty
    // string.
    const QString image = item.posterUrl && !item.posterUrl->isEmpty() ? *item.posterUrl
                                                                       : item.backdropUrl.value_or(QString());
    QCoro::Task<std::optional<QString>> starting = startCastReporting(
        m_service, device, image, seconds(wholeSeconds(state().position)), m_host.playingSource().streamUrl,
        m_host.playingTitle());
    const auto started = co_await m_tasks.attempt(std::move(starting));
    if (started.ended() || !_alive() || generation != m_generation)
        co_return;
    // Two layers: an empty `started` means the attempt itself failed, while a value inside it is
    // the failure text of startCastReporting(). Success is an outer value holding nullopt.
    if (!started || *started) {
        const QString failure = started ? **started : castFailureText(std::exception_ptr(), device);
        m_host.changeState([switching](PlayerDisplayState &st) {
            st.connectingCastDeviceId.reset();
            // A switch ended the old session before it failed.
            if (switching) {
                st.activeCastDevice.reset();
                st.castDiagnostic.reset();
            }
        });
        m_host.showMessage(QStringLiteral("Falha no cast: ") + failure, QStringLiteral("error"));
        co_return;
    }

    // The local player waits, paused, for the user to take it up again.
    m_host.pauseLocalPlayback();
    // Active before the watchdog and the probe start, so the first reading
    // (at once) is taken for this device.
    m_host.changeState([&device](PlayerDisplayState &st) {
        st.activeCastDevice = device;
        st.connectingCastDeviceId.reset();
    });
    _bindCastState(device);
    _startWatchdog();
    _startDiagnosticProbe(device);
    m_host.showMessage(QStringLiteral("Transmitindo em ") + device.name, QStringLiteral("cast_connected"));
}

void PlayerCastController::_cancelStatus()
{
    if (!m_status)
        return;
    // It may be the sender of the status being handled right now.
    CastSessionStatusStream *stream = m_status.release();
    // The stream lives on until the event loop deletes it, so the connection is cut here to keep a
    // later status from reaching this object.
    QObject::disconnect(stream, nullptr, this, nullptr);
    stream->deleteLater();
}

void PlayerCastController::_bindCastState(const CastDeviceModel &device)
{
    _cancelStatus();
    if (!m_service)
        return;
    // Without a stream the cast still runs, and the watchdog alone then notices that the receiver
    // has gone.
    m_status = m_service->activeSessionStatusStream();
    if (!m_status)
        return;
    const QString id = device.id;
    const quint64 generation = m_generation;
    connect(m_status.get(), &CastSessionStatusStream::statusChanged, this,
            [this, id, generation](CastSessionStatus status) {
                // Only the receiver's end counts; a start or a disconnection
                // under way ends the cast its own way.
                if (status != CastSessionStatus::disconnected || !_isCurrent(id, generation)
                    || state().connectingCastDeviceId || state().disconnectingCastDeviceId)
                    return;
                _endCast(QStringLiteral("Cast desconectado na TV"));
            });
}

void PlayerCastController::_startWatchdog()
{
    // Stopping first also zeroes the count of misses, so a new cast does not inherit those of the
    // one before. The first check comes a full period after the start, unlike the first reading.
    _stopWatchdog();
    m_watchdogTimer->setSingleShot(false);
    m_watchdogTimer->start(watchdogMs);
}

QCoro::Task<> PlayerCastController::_checkAlive(CastDeviceModel device)
{
    const quint64 generation = m_generation;
    if (!m_service || !_isCurrent(device.id, generation) || m_checkInFlight == generation)
        co_return;
    m_checkInFlight = generation;
    const auto alive = co_await m_tasks.attempt(m_service->isActiveSessionAlive(device));
    if (alive.ended())
        co_return;
    // Only the check that set the mark may clear it; a late one of an older cast would otherwise
    // free the way for a second check beside the current one.
    if (m_checkInFlight == generation)
        m_checkInFlight.reset();
    if (!_isCurrent(device.id, generation) || state().connectingCastDeviceId
        || state().disconnectingCastDeviceId)
        co_return;
    // A check that failed to give an answer counts as a miss, just like the answer "not alive".
    if (alive && *alive) {
        m_host.changeState([](PlayerDisplayState &st) { st.castWatchdogFailures = 0; });
        co_return;
    }
    // The misses must be consecutive: miss, answer, miss counts 1, 0, 1 and the cast goes on,
    // while two misses running count 1, 2 and end it. With checks at 6 s and 12 s, a receiver
    // silent from the start is given up after about 12 s.
    const int failures = state().castWatchdogFailures + 1;
    m_host.changeState([failures](PlayerDisplayState &st) { st.castWatchdogFailures = failures; });
    if (failures >= watchdogMisses)
        _endCast(QStringLiteral("Cast desconectado na TV"));
}

void PlayerCastController::_startDiagnosticProbe(const CastDeviceModel &device)
{
    _stopDiagnosticProbe(true);
    // Asked at once, as the timer's first tick is 15 s away.
    m_tasks.start(_refreshDiagnostic(device));
    m_probeTimer->setSingleShot(false);
    m_probeTimer->start(probeMs);
}

// Does not test m_readingInFlight itself, the timer does: the first reading of a cast and
// captureLatestPosition() ask the receiver even while another reading is on its way.
QCoro::Task<> PlayerCastController::_refreshDiagnostic(CastDeviceModel device)
{
    const quint64 generation = m_generation;
    if (!m_service || !_isCurrent(device.id, generation))
        co_return;
    m_readingInFlight = generation;
    const auto reading = co_await m_tasks.attempt(m_service->activePlaybackDiagnostic(device));
    if (reading.ended())
        co_return;
    if (m_readingInFlight == generation)
        m_readingInFlight.reset();
    // A failed reading leaves the previous diagnostic and position in place.
    if (!reading || !_isCurrent(device.id, generation))
        co_return;
    _applyDiagnostic(*reading);
}

void PlayerCastController::_applyDiagnostic(const CastPlaybackDiagnostic &reading)
{
    m_host.changeState([&reading](PlayerDisplayState &s) {
        s.castDiagnostic = reading;
        // A receiver that could not read its progress reports zeros, not a
        // position: the seek bar and the saves keep the last one.
        if (!reading.progressReadable)
            return;
        // Position and duration are taken separately: a reading with only a position keeps the
        // known duration.
        if (reading.remotePosition)
            s.position = *reading.remotePosition;
        if (reading.remoteDuration)
            s.duration = *reading.remoteDuration;
    });
}

QCoro::Task<> PlayerCastController::captureLatestPosition(CastDeviceModel device)
{
    // Failures are the reading's own (it never throws); a late one is dropped.
    co_await _refreshDiagnostic(std::move(device));
}

QCoro::Task<> PlayerCastController::_disconnect()
{
    const PlayerDisplayState &s = state();
    if (s.connectingCastDeviceId || s.disconnectingCastDeviceId || !s.activeCastDevice || !m_service)
        co_return;
    const QString id = s.activeCastDevice->id;
    // Our own disconnection ends the session on the receiver: its
    // disconnected status, a check or a reading on their way belong to the
    // cast that is ending.
    ++m_generation;
    _cancelStatus();
    _stopWatchdog();
    // The last reading stays on show while the receiver disconnects; _endCast() clears it.
    _stopDiagnosticProbe(true);
    m_host.changeState([id](PlayerDisplayState &st) { st.disconnectingCastDeviceId = id; });
    // Whether the service's disconnect() succeeded is not asked: the cast ends here either way,
    // which also releases the tiles' lock.
    const auto done = co_await m_tasks.attempt(m_service->disconnect());
    if (done.ended() || !_alive())
        co_return;
    _endCast(QStringLiteral("Cast desconectado"));
}

void PlayerCastController::_endCast(const QString &message)
{
    ++m_generation;
    _cancelStatus();
    _stopWatchdog();
    _stopDiagnosticProbe(false);
    m_host.changeState([](PlayerDisplayState &st) {
        st.activeCastDevice.reset();
        st.castDiagnostic.reset();
        st.connectingCastDeviceId.reset();
        st.disconnectingCastDeviceId.reset();
    });
    m_host.showMessage(message, QStringLiteral("cast"));
}

void PlayerCastController::_stopWatchdog()
{
    m_watchdogTimer->stop();
    m_host.changeState([](PlayerDisplayState &s) { s.castWatchdogFailures = 0; });
}

// Readings are kept when a cast begins or its disconnection is under way, and cleared when the
// cast they belong to is over or being replaced.
void PlayerCastController::_stopDiagnosticProbe(bool keepReading)
{
    m_probeTimer->stop();
    if (!keepReading)
        m_host.changeState([](PlayerDisplayState &s) { s.castDiagnostic.reset(); });
}

} // namespace telvora
