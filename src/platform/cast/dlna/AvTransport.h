#pragma once

#include "platform/cast/CastTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace telvora::cast::dlna {

inline constexpr char kAvTransportType[] = "urn:schemas-upnp-org:service:AVTransport:1";

using SoapArguments = QList<std::pair<QString, QString>>;

// The SOAP 1.1 request for one AVTransport action, without white space
// between elements; argument values are XML-escaped.
QByteArray avTransportRequestBody(const QString &action, const SoapArguments &arguments);
// The SOAPACTION header value, quotes included.
QByteArray avTransportSoapAction(const QString &action);

// MIME type announced to the renderer for each kind of stream.
QString mimeTypeFor(MediaType type);
// DIDL-Lite item describing the stream (title, video class, image, resource
// with its protocolInfo); the result is itself XML, to be escaped once more
// as the CurrentURIMetaData argument.
QString didlLiteMetadata(const MediaDescription &media);

// "H+:MM:SS" with an optional fraction, as renderers write times.
// None for anything else, including NOT_IMPLEMENTED.
std::optional<std::chrono::milliseconds> parseDlnaTime(QStringView text);
// "hh:mm:ss" (whole seconds, at least two digits for the hours).
QString formatDlnaTime(std::chrono::milliseconds time);

} // namespace telvora::cast::dlna
