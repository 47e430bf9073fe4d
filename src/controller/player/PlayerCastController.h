#pragma once

#include "core/TaskScope.h"
#include "service/cast/CastModels.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class CastSessionStatusStream;
class ClockTimer;
class PlayerCastService;
class PlayerScreenHost;
class PlayerSessionController;
struct PlayerDisplayState;

// Casting from the player screen: the cast panel's scan, a start on a
// receiver (the connecting and disconnecting ids lock the tiles), the
// receiver's status, the liveness watchdog (every 6 s; two misses in a row
// end the cast), the receiver's readings (at once, then every 15 s, one at a
// time), which drive the position the seek bar shows and the saves send, and
// the end of a cast. Every start or end moves the cast generation; a late
// answer of an older cast is dropped. The cast fields live in the screen's
// display state.
//
// Owned by PlayerScreenController (QML: controller.cast) with the screen's
// PlayerCastService. Disposed with the screen: dispose() stops its timers and
// the status subscription and ends its waits; releaseService() then lets the
// cast service end on its own time, outside the screen. UI thread only.
class PlayerCastController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player screen")
    // The cast panel's devices: maps {id, name, address, brand, icon,
    // active, connecting, disconnecting, busy}.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)

public:
    static constexpr int watchdogMs = 6000;
    // Failed liveness checks in a row that end a cast.
    static constexpr int watchdogMisses = 2;
    static constexpr int probeMs = 15000;
    static constexpr int scanDelayMs = 180;

    // `service` (may be null: no casting) becomes this object's child.
    PlayerCastController(PlayerScreenHost &host, PlayerSessionController &session, PlayerCastService *service,
                         QObject *parent = nullptr);
    ~PlayerCastController() override;

    // The cast button: opens the panel and scans, unless a cast runs.
    Q_INVOKABLE void openPanel();
    Q_INVOKABLE void scan();
    // A device tile's tap (by the device's id in the last scan) and the
    // active tile's "Desconectar" badge.
    Q_INVOKABLE void start(const QString &deviceId);
    Q_INVOKABLE void stop();

    QVariantList tiles() const { return m_tiles; }
    PlayerCastService *service() const { return m_service; }

    // The receiver's position, read once more (a late reading is dropped).
    QCoro::Task<> captureLatestPosition(CastDeviceModel device);
    // The disconnection of the active cast, started whatever the screen's state.
    void startDisconnect();
    void dispose();
    // Hands the cast service over to end by itself (the program's exit
    // waits for it a little).
    void releaseService();

Q_SIGNALS:
    void tilesChanged();

private:
    bool _alive() const;
    const PlayerDisplayState &state() const;
    void _refreshTiles();
    QCoro::Task<> _openPanel();
    QCoro::Task<> _scan();
    QCoro::Task<> _start(CastDeviceModel device);
    void _bindCastState(const CastDeviceModel &device);
    void _startWatchdog();
    QCoro::Task<> _checkAlive(CastDeviceModel device);
    void _startDiagnosticProbe(const CastDeviceModel &device);
    // True while `device` is the active one of the cast `generation`.
    bool _isCurrent(const QString &deviceId, quint64 generation) const;
    // The end of a cast, whoever ended it: the subscription, both timers and
    // the reading go, the cast fields are cleared, and `message` shows.
    void _endCast(const QString &message);
    void _cancelStatus();
    QCoro::Task<> _refreshDiagnostic(CastDeviceModel device);
    void _applyDiagnostic(const CastPlaybackDiagnostic &reading);
    QCoro::Task<> _disconnect();
    void _stopWatchdog();
    void _stopDiagnosticProbe(bool keepReading);

    PlayerScreenHost &m_host;
    PlayerSessionController &m_session;
    PlayerCastService *m_service;
    std::unique_ptr<CastSessionStatusStream> m_status;
    ClockTimer *m_watchdogTimer;
    ClockTimer *m_probeTimer;
    bool m_disposed = false;
    // Counts the starts and ends of casts: a liveness check or a reading
    // that comes back from an older one is dropped, even for the same
    // device. A tick while a check or a reading of the current cast is on
    // its way asks nothing.
    quint64 m_generation = 0;
    std::optional<quint64> m_checkInFlight;
    std::optional<quint64> m_readingInFlight;
    QVariantList m_tiles;
    TaskScope m_tasks;
};

} // namespace telvora
