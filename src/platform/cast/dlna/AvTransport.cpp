#include "platform/cast/dlna/AvTransport.h"

#include "platform/cast/XmlText.h"

namespace telvora::cast::dlna {

QByteArray avTransportRequestBody(const QString &action, const SoapArguments &arguments)
{
    QString body = QStringLiteral("<?xml version=\"1.0\"?>"
                                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                  "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>");
    body += QStringLiteral("<u:%1 xmlns:u=\"%2\">").arg(action, QLatin1String(kAvTransportType));
    for (const auto &[name, value] : arguments)
        body += QStringLiteral("<%1>%2</%1>").arg(name, xmlEscape(value));
    body += QStringLiteral("</u:%1></s:Body></s:Envelope>").arg(action);
    return body.toUtf8();
}

QByteArray avTransportSoapAction(const QString &action)
{
    return '"' + QByteArray(kAvTransportType) + '#' + action.toUtf8() + '"';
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
    const QStringView t = text.trimmed();
    if (t.isEmpty() || t.size() > 32)
        return std::nullopt;
    const auto parts = t.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    auto digits = [](QStringView s, qsizetype maxLen) -> std::optional<qint64> {
        if (s.isEmpty() || s.size() > maxLen)
            return std::nullopt;
        qint64 n = 0;
        for (QChar c : s) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            n = n * 10 + (c.unicode() - '0');
        }
        return n;
    };
    QStringView secondsPart = parts.at(2);
    QStringView fraction;
    if (const qsizetype dot = secondsPart.indexOf(QLatin1Char('.')); dot >= 0) {
        fraction = secondsPart.mid(dot + 1);
        secondsPart = secondsPart.first(dot);
    }
    const auto h = digits(parts.at(0), 6);
    const auto m = digits(parts.at(1), 2);
    const auto s = digits(secondsPart, 2);
    if (!h || !m || !s || *m > 59 || *s > 59)
        return std::nullopt;
    qint64 ms = 0;
    if (!fraction.isEmpty()) {
        // Milliseconds from the first three digits; "F0/F1" fractions count as none.
        const auto f = digits(fraction.first(qMin<qsizetype>(3, fraction.size())), 3);
        if (f) {
            ms = *f;
            for (qsizetype i = qMin<qsizetype>(3, fraction.size()); i < 3; ++i)
                ms *= 10;
        }
    }
    return std::chrono::milliseconds(((*h * 60 + *m) * 60 + *s) * 1000 + ms);
}

QString formatDlnaTime(std::chrono::milliseconds time)
{
    const qint64 total = qMax<qint64>(0, time.count() / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

} // namespace telvora::cast::dlna
