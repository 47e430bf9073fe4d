#pragma once

#include "platform/cast/CastTypes.h"
#include "platform/cast/HttpExchange.h"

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
// The whole POST of one action to `controlUrl`: the body above with its
// content type ("text/xml; charset" set to "utf-8" in quotes) and SOAPACTION.
HttpRequest avTransportRequest(const QUrl &controlUrl, const QString &action, const SoapArguments &arguments);

// MIME type announced to the renderer for each kind of stream.
QString mimeTypeFor(MediaType type);
// DIDL-Lite item describing the stream (title, video class, image, resource
// with its protocolInfo); the result is itself XML, to be escaped once more
// as the CurrentURIMetaData argument.
QString didlLiteMetadata(const MediaDescription &media);

// A time as renderers write it, "H+:MM:SS" with an optional fraction. None
// for an empty text, "NOT_IMPLEMENTED", "00:00:00", "0:00:00" and texts of
// fewer than three ":"-separated parts. Otherwise hours, minutes and the
// seconds before any "." come from the first three parts, each a whole number
// of up to nine digits (a part that is not one counts as 0); milliseconds come
// from the first three digits of the fraction when they are digits. Whole
// seconds of the result are exactly hours * 3600 + minutes * 60 + seconds.
std::optional<std::chrono::milliseconds> parseDlnaTime(QStringView text);
// "hh:mm:ss" (whole seconds, at least two digits for the hours).
QString formatDlnaTime(std::chrono::milliseconds time);

} // namespace telvora::cast::dlna
