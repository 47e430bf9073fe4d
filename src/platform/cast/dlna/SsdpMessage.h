#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <optional>

namespace telvora::cast::dlna {

inline constexpr char kMediaRendererType[] = "urn:schemas-upnp-org:device:MediaRenderer:1";
inline constexpr qsizetype kMaxSsdpDatagram = 8192;

// The M-SEARCH that asks media renderers to answer within `mx` seconds.
QByteArray ssdpSearchRequest(int mx = 2);

// A media renderer's answer to an M-SEARCH.
struct SsdpResponse {
    QUrl location; // the device description (http, host given)
    QByteArray searchTarget;
    QByteArray usn;
};

// Parses one datagram. Anything but a "200" answer from a media renderer
// with a usable LOCATION is rejected; datagrams above kMaxSsdpDatagram bytes
// are rejected unread.
std::optional<SsdpResponse> parseSsdpResponse(QByteArrayView datagram);

} // namespace telvora::cast::dlna
