#pragma once

#include "platform/cast/CastTypes.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace telvora {

// Kind of receiver as the player shows it.
enum class CastCapability { chromecast, dlna, airplay };

// "Chromecast", "DLNA/UPnP", "AirPlay".
QString castCapabilityLabel(CastCapability capability);
CastCapability castCapabilityFor(cast::CastProtocol protocol);

// State of a cast session, one for one with the casting library's states.
enum class CastSessionStatus {
    connecting,
    connected,
    loading,
    playing,
    paused,
    buffering,
    idle,
    disconnected
};

CastSessionStatus castSessionStatusFor(cast::SessionState state);
// "connecting", "connected", ... as the diagnostic shows them.
QString castSessionStatusName(CastSessionStatus status);

// A receiver as the player lists it. `device` is the library's own device,
// kept to connect to it and to read its metadata.
struct CastDeviceModel {
    QString id;
    QString name;
    CastCapability capability = CastCapability::chromecast;
    QString address;
    cast::CastDevice device;

    static CastDeviceModel fromDevice(const cast::CastDevice &device);
    bool operator==(const CastDeviceModel &other) const = default;
};

// One reading of the receiver's playback state.
struct CastPlaybackDiagnostic {
    QString protocolLabel;
    QString remoteState;
    std::optional<std::chrono::milliseconds> remotePosition;
    std::optional<std::chrono::milliseconds> remoteDuration;
    bool progressReadable = false;
    QString origin;
    QDateTime checkedAt;
    std::optional<QString> failure;

    bool operator==(const CastPlaybackDiagnostic &other) const = default;
};

} // namespace telvora
