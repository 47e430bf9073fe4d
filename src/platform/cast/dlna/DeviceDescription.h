#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace telvora::cast::dlna {

// What the client needs from a UPnP device description: the renderer's
// identity and its AVTransport service, with addresses already made absolute.
struct DeviceDescription {
    QString udn;
    QString friendlyName;
    QString deviceType;
    QString modelName;
    QUrl avTransportControlUrl; // empty when the device has no AVTransport
    QUrl avTransportEventUrl;
};

// Parses a description fetched from `location`. Relative addresses resolve
// against URLBase when the document gives a usable one, else against
// `location`. The media renderer is the first device (root or embedded) of
// that type, else the root device. None for a document that is not a device
// description, has a DTD, nests too deep or gives no UDN.
std::optional<DeviceDescription> parseDeviceDescription(const QByteArray &xml, const QUrl &location);

} // namespace telvora::cast::dlna
