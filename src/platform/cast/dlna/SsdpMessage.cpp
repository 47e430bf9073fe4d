/*
 * Builds the search request and parses the answers to it, as plain functions without state or
 * network access. Parsing goes from cheap to costly: size, line count, status line, headers, and
 * only then the URL, with the first failed check rejecting the whole datagram.
 */
#include "platform/cast/dlna/SsdpMessage.h"

#include <QList>

namespace telvora::cast::dlna {

namespace {
constexpr qsizetype kMaxLocation = 1024;
constexpr int kMaxLines = 64;
} // namespace

QByteArray ssdpSearchRequest(int mx)
{
    return QByteArray("M-SEARCH * HTTP/1.1\r\n"
                      "HOST: 239.255.255.250:1900\r\n"
                      "MAN: \"ssdp:discover\"\r\n"
                      "MX: ")
        + QByteArray::number(mx) + "\r\nST: " + kMediaRendererType + "\r\n\r\n";
}

std::optional<SsdpResponse> parseSsdpResponse(QByteArrayView datagram)
{
    if (datagram.isEmpty() || datagram.size() > kMaxSsdpDatagram)
        return std::nullopt;
    const QList<QByteArray> lines = datagram.toByteArray().split('\n');
    // Splitting gives one piece more than there are line feeds: 64 terminated lines make 65
    // pieces, the last one empty, and still pass.
    if (lines.size() > kMaxLines + 1)
        return std::nullopt;

    const QByteArray status = lines.first().trimmed();
    const QList<QByteArray> statusParts = status.split(' ');
    // "HTTP/1.1 200 OK" splits into three parts, of which the first two are checked; the reason
    // phrase may be absent.
    if (statusParts.size() < 2 || !statusParts.at(0).startsWith("HTTP/1.") || statusParts.at(1) != "200")
        return std::nullopt;

    QByteArray location;
    SsdpResponse response;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            break; // end of head
        const qsizetype colon = line.indexOf(':');
        // Skips a line with no colon (-1) or with an empty name (0) without rejecting the answer.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toUpper();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // The null tests make the first value of a repeated header count; later ones are ignored.
        if (name == "LOCATION" && location.isNull())
            location = value;
        else if (name == "ST" && response.searchTarget.isNull())
            response.searchTarget = value;
        else if (name == "USN" && response.usn.isNull())
            response.usn = value;
    }

    // Renderers of later versions answer a version 1 search with their own.
    if (!response.searchTarget.startsWith("urn:schemas-upnp-org:device:MediaRenderer:"))
        return std::nullopt;
    if (location.isEmpty() || location.size() > kMaxLocation)
        return std::nullopt;
    response.location = QUrl(QString::fromLatin1(location), QUrl::StrictMode);
    if (!response.location.isValid() || response.location.scheme() != QLatin1String("http")
        || response.location.host().isEmpty())
        return std::nullopt;
    return response;
}

} // namespace telvora::cast::dlna
