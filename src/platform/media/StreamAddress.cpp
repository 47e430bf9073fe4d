#include "platform/media/StreamAddress.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace telvora::platform {

namespace {

constexpr std::array networkSchemes{"http",  "https", "rtmp", "rtmps", "rtmpt", "rtmpe", "rtsp",
                                    "rtsps", "rtp",   "udp",  "srt",   "mms",   "mmsh",  "mmst"};

} // namespace

bool isPlayableStreamAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    // libmpv reads "lavfi://...", "edl://...", "memory://..." and the like
    // itself; only a real scheme with an authority is a network address.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    for (const char *allowed : networkSchemes) {
        if (scheme == QLatin1String(allowed))
            return trimmed.startsWith(scheme + QLatin1String("://"), Qt::CaseInsensitive);
    }
    return false;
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
