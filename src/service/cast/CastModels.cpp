/*
 * Translates the casting library's protocols and session states into the player's own enums and
 * display texts, and wraps a found device in a player model. The switches list each enumerator
 * without a default, so a compiler with switch warnings on can point at one added later. The
 * return after each switch serves only a value outside the enumerators.
 */
#include "service/cast/CastModels.h"

namespace telvora {

QString castCapabilityLabel(CastCapability capability)
{
    switch (capability) {
    case CastCapability::chromecast: return QStringLiteral("Chromecast");
    case CastCapability::dlna: return QStringLiteral("DLNA/UPnP");
    case CastCapability::airplay: return QStringLiteral("AirPlay");
    }
    return QStringLiteral("Chromecast");
}

CastCapability castCapabilityFor(cast::CastProtocol protocol)
{
    switch (protocol) {
    case cast::CastProtocol::chromecast: return CastCapability::chromecast;
    case cast::CastProtocol::dlna: return CastCapability::dlna;
    case cast::CastProtocol::airplay: return CastCapability::airplay;
    }
    return CastCapability::chromecast;
}

CastSessionStatus castSessionStatusFor(cast::SessionState state)
{
    switch (state) {
    case cast::SessionState::connecting: return CastSessionStatus::connecting;
    case cast::SessionState::connected: return CastSessionStatus::connected;
    case cast::SessionState::loading: return CastSessionStatus::loading;
    case cast::SessionState::playing: return CastSessionStatus::playing;
    case cast::SessionState::paused: return CastSessionStatus::paused;
    case cast::SessionState::buffering: return CastSessionStatus::buffering;
    case cast::SessionState::idle: return CastSessionStatus::idle;
    case cast::SessionState::disconnected: return CastSessionStatus::disconnected;
    }
    // An unrecognised state reads as a lost session, so a liveness decision built on it errs
    // towards ended.
    return CastSessionStatus::disconnected;
}

// The diagnostic stores this text as the remote state of receivers that are not DLNA; DLNA
// readings carry the renderer's own wording instead.
QString castSessionStatusName(CastSessionStatus status)
{
    switch (status) {
    case CastSessionStatus::connecting: return QStringLiteral("connecting");
    case CastSessionStatus::connected: return QStringLiteral("connected");
    case CastSessionStatus::loading: return QStringLiteral("loading");
    case CastSessionStatus::playing: return QStringLiteral("playing");
    case CastSessionStatus::paused: return QStringLiteral("paused");
    case CastSessionStatus::buffering: return QStringLiteral("buffering");
    case CastSessionStatus::idle: return QStringLiteral("idle");
    case CastSessionStatus::disconnected: return QStringLiteral("disconnected");
    }
    return QStringLiteral("disconnected");
}

// Keeps the whole library device beside the derived fields, since connecting needs it and the
// AVTransport control address is read from its metadata.
CastDeviceModel CastDeviceModel::fromDevice(const cast::CastDevice &device)
{
    return CastDeviceModel{device.id, device.name, castCapabilityFor(device.protocol), device.address,
                           device};
}

} // namespace telvora
