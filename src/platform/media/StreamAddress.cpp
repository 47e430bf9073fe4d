#include "platform/media/StreamAddress.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>

namespace telvora::platform {

namespace {

constexpr std::array networkSchemes{"http",  "https", "rtmp", "rtmps", "rtmpt", "rtmpe", "rtsp",
                                    "rtsps", "rtp",   "udp",  "srt",   "mms",   "mmsh",  "mmst"};

} // namespace

std::optional<QString> playableStreamAddress(const QString &address)
{
    // Not even at the ends, where trimming would drop them: an address with
    // a line break or an escape in it was not made to be played, and
    // libavformat would copy one into a request line.
    if (std::any_of(address.cbegin(), address.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    const QString trimmed = address.trimmed();
    // libmpv reads "lavfi://...", "edl://...", "memory://..." and the like
    // itself; only a real scheme with an authority is a network address.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    for (const char *allowed : networkSchemes) {
        if (scheme == QLatin1String(allowed)
            && trimmed.startsWith(scheme + QLatin1String("://"), Qt::CaseInsensitive))
            return trimmed;
    }
    return std::nullopt;
}

bool isPlayableStreamAddress(const QString &address)
{
    return playableStreamAddress(address).has_value();
}

QString redactAddresses(const QString &text)
{
    // A scheme, "://", then everything up to white space or a quote.
    static const QRegularExpression address(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*)://[^\\s'\"<>]*"));
    QString out = text;
    out.replace(address, QStringLiteral("\\1://..."));
    return out;
}

} // namespace telvora::platform
