/*
 * Builds the SOAP messages that drive a UPnP AVTransport renderer and converts between its text
 * formats and typed values. avTransportRequest assembles the POST from avTransportRequestBody and
 * avTransportSoapAction, which take the service type from the same constant so that body and
 * header agree. didlLiteMetadata returns XML that later travels as an argument value of such a
 * request. The functions keep no state and do no network I/O.
 */
#include "platform/cast/dlna/AvTransport.h"

#include "platform/cast/XmlText.h"

namespace telvora::cast::dlna {

QByteArray avTransportRequestBody(const QString &action, const SoapArguments &arguments)
{
    QString body = QStringLiteral("<?xml version=\"1.0\"?>"
                                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                  "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>");
    body += QStringLiteral("<u:%1 xmlns:u=\"%2\">").arg(action, QLatin1String(kAvTransportType));
    // Both texts go into one arg() call, which substitutes in a single pass. With chained calls, a
    // "%20" inside a media URL would be taken for a place marker. Names are inserted as they are,
    // so callers must pass valid XML names.
    for (const auto &[name, value] : arguments)
        body += QStringLiteral("<%1>%2</%1>").arg(name, xmlEscape(value));
    body += QStringLiteral("</u:%1></s:Body></s:Envelope>").arg(action);
    return body.toUtf8();
}

QByteArray avTransportSoapAction(const QString &action)
{
    // For the action Play this gives "urn:schemas-upnp-org:service:AVTransport:1#Play", with the
    // quotes as part of the value.
    return '"' + QByteArray(kAvTransportType) + '#' + action.toUtf8() + '"';
}

HttpRequest avTransportRequest(const QUrl &controlUrl, const QString &action, const SoapArguments &arguments)
{
    HttpRequest request;
    request.method = "POST";
    request.url = controlUrl;
    request.headers = {{"content-type", "text/xml; charset=\"utf-8\""},
                       {"SOAPACTION", avTransportSoapAction(action)}};
    request.body = avTransportRequestBody(action, arguments);
    return request;
}

QString mimeTypeFor(MediaType type)
{
    switch (type) {
    case MediaType::hls: return QStringLiteral("application/vnd.apple.mpegurl");
    case MediaType::mkv: return QStringLiteral("video/x-matroska");
    case MediaType::mpegTs: return QStringLiteral("video/mp2t");
    case MediaType::mp4: return QStringLiteral("video/mp4");
    }
    return QStringLiteral("video/mp4");
}

QString didlLiteMetadata(const MediaDescription &media)
{
    QString didl = QStringLiteral("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                  "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
                                  "<item id=\"0\" parentID=\"-1\" restricted=\"1\">");
    didl += QStringLiteral("<dc:title>%1</dc:title>").arg(xmlEscape(media.title));
    didl += QStringLiteral("<upnp:class>object.item.videoItem</upnp:class>");
    if (!media.imageUrl.isEmpty())
        didl += QStringLiteral("<upnp:albumArtURI>%1</upnp:albumArtURI>").arg(xmlEscape(media.imageUrl));
    didl += QStringLiteral("<res protocolInfo=\"http-get:*:%1:*\">%2</res>")
                .arg(mimeTypeFor(media.type), xmlEscape(media.url));
    didl += QStringLiteral("</item></DIDL-Lite>");
    return didl;
}

std::optional<std::chrono::milliseconds> parseDlnaTime(QStringView text)
{
    // A zero time counts as unknown, so a caller cannot tell the very start from a missing value
    // and has to choose its own fallback.
    if (text.isEmpty() || text == QLatin1String("NOT_IMPLEMENTED") || text == QLatin1String("00:00:00")
        || text == QLatin1String("0:00:00"))
        return std::nullopt;
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    const qsizetype second = first < 0 ? -1 : text.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0)
        return std::nullopt;
    // A fourth part is cut off: "0:01:02:15" is read as 0:01:02.
    const qsizetype third = text.indexOf(QLatin1Char(':'), second + 1);
    const QStringView hoursPart = text.first(first);
    const QStringView minutesPart = text.mid(first + 1, second - first - 1);
    QStringView secondsPart = third < 0 ? text.mid(second + 1) : text.mid(second + 1, third - second - 1);
    QStringView fraction;
    if (const qsizetype dot = secondsPart.indexOf(QLatin1Char('.')); dot >= 0) {
        fraction = secondsPart.mid(dot + 1);
        secondsPart = secondsPart.first(dot);
    }

    const auto digitsOnly = [](QStringView s) {
        for (QChar c : s) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        return true;
    };
    // Nine digits keep the sum far from overflowing in milliseconds.
    const auto whole = [&](QStringView part) -> qint64 {
        const QStringView t = part.trimmed();
        if (t.isEmpty() || t.size() > 9 || !digitsOnly(t))
            return 0;
        return t.toLongLong();
    };
    qint64 ms = 0;
    // "F0/F1" fractions and anything else that is no decimal count as none.
    const QStringView decimals = fraction.trimmed();
    // first() must not be asked for more characters than there are, hence the qMin for short or
    // empty fractions.
    const QStringView millis = decimals.first(qMin<qsizetype>(3, decimals.size()));
    if (!millis.isEmpty() && digitsOnly(millis)) {
        ms = millis.toLongLong();
        // Scales short fractions to milliseconds: "5" becomes 500 and "05" becomes 50.
        for (qsizetype i = millis.size(); i < 3; ++i)
            ms *= 10;
    }
    // Minutes and seconds are not held below 60, so "0:90:00" gives 5400 seconds. "1:02:03.5"
    // gives 3723 seconds and 500 ms, hence 3723500 ms.
    const qint64 seconds = whole(hoursPart) * 3600 + whole(minutesPart) * 60 + whole(secondsPart);
    return std::chrono::milliseconds(seconds * 1000 + ms);
}

QString formatDlnaTime(std::chrono::milliseconds time)
{
    // Negative times become zero and the milliseconds are dropped, so 3723500 ms is written
    // "01:02:03". The width of 2 is a minimum: 100 hours give "100:00:00".
    const qint64 total = qMax<qint64>(0, time.count() / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

} // namespace telvora::cast::dlna
