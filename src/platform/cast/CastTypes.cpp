/*
 * Holds the destructors of the two abstract casting interfaces and maps session states to fixed
 * names.
 */
#include "platform/cast/CastTypes.h"

namespace telvora::cast {

CastSession::~CastSession() = default;
DiscoveryProvider::~DiscoveryProvider() = default;

QString sessionStateName(SessionState state)
{
    // Without a default label, compilers that warn about unhandled enumerators can point out a
    // newly added state. Values outside the enum fall through to "disconnected".
    switch (state) {
    case SessionState::connecting: return QStringLiteral("connecting");
    case SessionState::connected: return QStringLiteral("connected");
    case SessionState::loading: return QStringLiteral("loading");
    case SessionState::playing: return QStringLiteral("playing");
    case SessionState::paused: return QStringLiteral("paused");
    case SessionState::buffering: return QStringLiteral("buffering");
    case SessionState::idle: return QStringLiteral("idle");
    case SessionState::disconnected: return QStringLiteral("disconnected");
    }
    return QStringLiteral("disconnected");
}

} // namespace telvora::cast
