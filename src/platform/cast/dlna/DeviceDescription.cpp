/*
 * Extracts a renderer's identity and AVTransport addresses from a UPnP device description. One
 * streaming pass collects the devices, however nested, into a flat list in document order; the
 * stack of open elements and the stack of open devices decide where a value or service belongs.
 * After the pass a renderer is chosen from the list, the base address is settled and the service
 * addresses are resolved against it.
 */
#include "platform/cast/dlna/DeviceDescription.h"

#include <QList>
#include <QStringList>
#include <QXmlStreamReader>

#include <utility>

namespace telvora::cast::dlna {

namespace {

// The limits act differently. Too much depth or too many devices rejects the whole document,
// surplus services are dropped, long names are cut, and an overlong address resolves to an empty
// one.
constexpr int kMaxDepth = 32;
constexpr int kMaxDevices = 32;
constexpr int kMaxServices = 64;
constexpr qsizetype kMaxName = 200;
constexpr qsizetype kMaxUrl = 2048;

// Addresses stay as written until the pass is over, because the base is known only once the
// document has been read.
struct Service {
    QString type;
    QString controlUrl;
    QString eventUrl;
};

struct Device {
    QString type;
    QString friendlyName;
    QString udn;
    QString modelName;
    QList<Service> services;
};

QString clipped(const QString &text, qsizetype max)
{
    return text.size() > max ? text.left(max) : text;
}

// Gives an empty QUrl for a missing, overlong or malformed reference. With a base path of
// /dev/desc.xml, "ctl/av" becomes /dev/ctl/av and "/ctl/av" stays /ctl/av. An absolute reference
// replaces the base, host included.
QUrl resolve(const QUrl &base, const QString &ref)
{
    if (ref.isEmpty() || ref.size() > kMaxUrl)
        return {};
    const QUrl relative(ref, QUrl::StrictMode);
    if (!relative.isValid())
        return {};
    const QUrl url = base.resolved(relative);
    return url.isValid() ? url : QUrl();
}

} // namespace

std::optional<DeviceDescription> parseDeviceDescription(const QByteArray &xml, const QUrl &location)
{
    QXmlStreamReader reader(xml);
    QList<Device> devices;
    QList<std::pair<qsizetype, int>>
        openDevices;  // (depth of its element, index into `devices`), innermost last
    QStringList path; // local names of the open elements
    QString urlBase;
    bool inService = false;
    qsizetype serviceDepth = 0;
    Service service;
    bool sawRoot = false;

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Stopping here means no element is read with entities that the document declares for
        // itself.
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        if (token == QXmlStreamReader::EndElement) {
            if (path.isEmpty())
                break;
            // Taken before the removal, this equals the path size recorded when the element was
            // opened: 1 for root, 2 for the device directly in it.
            const qsizetype depth = path.size();
            path.removeLast();
            if (!openDevices.isEmpty() && openDevices.last().first == depth) {
                openDevices.removeLast();
            } else if (inService && serviceDepth == depth) {
                inService = false;
                // A service joins its device only when its end tag arrives, so a document that
                // breaks off inside a service does not leave a half-filled one behind.
                if (!openDevices.isEmpty()
                    && devices[openDevices.last().second].services.size() < kMaxServices)
                    devices[openDevices.last().second].services.append(service);
            }
            continue;
        }
        // Malformed input yields an Invalid token, which also passes here; atEnd() is then true
        // and the loop ends with what was collected.
        if (token != QXmlStreamReader::StartElement)
            continue;

        const QString name = reader.name().toString();
        const QString parent = path.isEmpty() ? QString() : path.last();
        if (path.isEmpty()) {
            if (name != QLatin1String("root"))
                return std::nullopt;
            sawRoot = true;
        }

        // Leaf values are read whole here; readElementText consumes their end.
        bool leaf = true;
        // A leaf is recognised by its direct parent. Comparing the recorded depth with path.size()
        // also makes sure that the parent is the very device or service being collected, not some
        // other element of that name.
        if (parent == QLatin1String("root") && name == QLatin1String("URLBase")) {
            urlBase = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (parent == QLatin1String("device") && !openDevices.isEmpty()
                   && openDevices.last().first == path.size()
                   && (name == QLatin1String("deviceType") || name == QLatin1String("friendlyName")
                       || name == QLatin1String("UDN") || name == QLatin1String("modelName"))) {
            Device &device = devices[openDevices.last().second];
            const QString text = clipped(
                reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed(), kMaxName);
            if (name == QLatin1String("deviceType"))
                device.type = text;
            else if (name == QLatin1String("friendlyName"))
                device.friendlyName = text;
            else if (name == QLatin1String("UDN"))
                device.udn = text;
            else
                device.modelName = text;
        } else if (parent == QLatin1String("service") && inService && serviceDepth == path.size()
                   && (name == QLatin1String("serviceType") || name == QLatin1String("controlURL")
                       || name == QLatin1String("eventSubURL"))) {
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (name == QLatin1String("serviceType"))
                service.type = clipped(text, kMaxName);
            else if (name == QLatin1String("controlURL"))
                service.controlUrl = text;
            else
                service.eventUrl = text;
        } else {
            leaf = false;
        }
        if (reader.hasError())
            break;
        if (leaf)
            continue;

        // Leaves never reach this point, so they are not pushed; their end tags were consumed with
        // their text, and pushing them would put the path out of step.
        if (path.size() >= kMaxDepth)
            return std::nullopt;
        path.append(name);
        if (name == QLatin1String("device")
            && (parent == QLatin1String("root") || parent == QLatin1String("deviceList"))) {
            if (devices.size() >= kMaxDevices)
                return std::nullopt;
            devices.append(Device());
            // The depth is taken after the append and so counts the device itself. An index is
            // kept because appending to the list can move its elements.
            openDevices.append({path.size(), int(devices.size() - 1)});
        } else if (name == QLatin1String("service") && parent == QLatin1String("serviceList") && !inService) {
            inService = true;
            serviceDepth = path.size();
            service = Service();
        }
    }
    // A document broken after the devices were read still names them; one
    // broken before that has no usable device and is rejected below.
    if (!sawRoot || devices.isEmpty())
        return std::nullopt;

    const Device *renderer = nullptr;
    for (const Device &d : devices) {
        // The version after the last colon is left open, so MediaRenderer:1 and MediaRenderer:2
        // both match.
        if (d.type.startsWith(QLatin1String("urn:schemas-upnp-org:device:MediaRenderer:"))) {
            renderer = &d;
            break;
        }
    }
    // The first entry is the root device, since a device is added at its start tag, before those
    // embedded in it. The list was checked for being empty above.
    if (!renderer)
        renderer = &devices.first();
    if (renderer->udn.isEmpty())
        return std::nullopt;

    QUrl base = location;
    if (!urlBase.isEmpty()) {
        const QUrl given(urlBase, QUrl::StrictMode);
        // Anything but an http address with a host is ignored, and the location stays the base.
        if (given.isValid() && given.scheme() == QLatin1String("http") && !given.host().isEmpty())
            base = given;
    }

    DeviceDescription description;
    description.udn = renderer->udn;
    description.friendlyName = renderer->friendlyName;
    description.deviceType = renderer->type;
    description.modelName = renderer->modelName;
    for (const Service &s : renderer->services) {
        if (s.type.startsWith(QLatin1String("urn:schemas-upnp-org:service:AVTransport:"))) {
            description.avTransportControlUrl = resolve(base, s.controlUrl);
            description.avTransportEventUrl = resolve(base, s.eventUrl);
            break;
        }
    }
    return description;
}

} // namespace telvora::cast::dlna
