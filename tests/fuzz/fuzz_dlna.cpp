// What DLNA renderers send: SSDP answers, device descriptions, SOAP answers
// (read through xmlElementTexts) and the times inside them. Every accepted
// answer holds what its parser promises.

#include "FuzzSupport.h"

#include "platform/cast/XmlText.h"
#include "platform/cast/dlna/AvTransport.h"
#include "platform/cast/dlna/DeviceDescription.h"
#include "platform/cast/dlna/SsdpMessage.h"

#include <QUrl>

using namespace telvora::cast;
using namespace telvora::cast::dlna;

namespace {

const QUrl location(QStringLiteral("http://192.168.1.20:49152/description.xml"));

void checkAddress(const QUrl &url, const char *what)
{
    if (url.isEmpty())
        return;
    FUZZ_CHECK(url.isValid() && !url.isRelative(), what);
}

void checkTime(const QString &text)
{
    const std::optional<std::chrono::milliseconds> time = parseDlnaTime(text);
    if (!time)
        return;
    FUZZ_CHECK(time->count() >= 0, "a negative time");
    const std::optional<std::chrono::milliseconds> again = parseDlnaTime(formatDlnaTime(*time));
    const qint64 wholeSeconds = time->count() / 1000 * 1000;
    // Under a second it is written "00:00:00", which renderers send for "no time".
    if (wholeSeconds == 0)
        FUZZ_CHECK(!again, "a zero time read back as a time");
    else
        FUZZ_CHECK(again && again->count() == wholeSeconds,
                   "a formatted time does not read back to its whole seconds");
}

// Characters XML 1.0 can carry at all (escaping cannot make the others legal),
// and no carriage return, which XML reads back as a line feed.
bool xmlCarries(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xfffe || u == 0xffff)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    telvora::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = telvora::fuzz::bytes(data, size);

    if (const std::optional<SsdpResponse> answer = parseSsdpResponse(bytes)) {
        FUZZ_CHECK(size <= std::size_t(kMaxSsdpDatagram), "an oversized datagram was read");
        FUZZ_CHECK(answer->location.isValid() && answer->location.scheme() == QLatin1String("http")
                       && !answer->location.host().isEmpty(),
                   "an SSDP answer without a usable LOCATION was accepted");
        FUZZ_CHECK(answer->searchTarget.startsWith("urn:schemas-upnp-org:device:MediaRenderer:"),
                   "an SSDP answer of another device type was accepted");
    }

    if (const std::optional<DeviceDescription> device = parseDeviceDescription(bytes, location)) {
        FUZZ_CHECK(!device->udn.isEmpty(), "a device description without UDN was accepted");
        checkAddress(device->avTransportControlUrl, "an unusable AVTransport control address");
        checkAddress(device->avTransportEventUrl, "an unusable AVTransport event address");
    }

    const QStringList names{QStringLiteral("CurrentTransportState"), QStringLiteral("RelTime"),
                            QStringLiteral("TrackDuration"), QStringLiteral("faultstring"),
                            QStringLiteral("errorCode")};
    const QHash<QString, QString> texts = xmlElementTexts(bytes, names);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        FUZZ_CHECK(names.contains(it.key()), "a text of an element that was not asked for");
        FUZZ_CHECK(it.value() == it.value().trimmed(), "an element text is not trimmed");
        checkTime(it.value());
    }
    checkTime(QString::fromUtf8(bytes));

    // Escaped text stays inside its element and reads back as it was.
    const QString text = QString::fromUtf8(bytes);
    if (xmlCarries(text)) {
        const QHash<QString, QString> escaped = xmlElementTexts("<a>" + xmlEscape(text).toUtf8() + "</a>",
                                                                {QStringLiteral("a")});
        FUZZ_CHECK(escaped.value(QStringLiteral("a")) == text.trimmed(), "escaped text does not read back");
    }
    return 0;
}
