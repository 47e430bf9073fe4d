// Parsers and pure rules of the casting layer: SSDP answers, device
// descriptions, AVTransport requests and answers, DLNA times, media types and
// the device order. Every parser also goes through a loop of random and
// truncated inputs: none may crash or take long, whatever the bytes.
#include "platform/cast/XmlText.h"
#include "platform/cast/dlna/AvTransport.h"
#include "platform/cast/dlna/DeviceDescription.h"
#include "platform/cast/dlna/SsdpMessage.h"
#include "service/cast/PlayerCastService.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QXmlStreamReader>

using namespace telvora;
using namespace telvora::cast;
using namespace std::chrono_literals;

// The elementTextScan and inferMediaType tables have columns of these types, and Qt Test stores
// table values through the metatype system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(telvora::cast::MediaType)

namespace {

// A renderer's answer as gmediarender (libupnp) sends it.
const QByteArray kRendererAnswer =
    "HTTP/1.1 200 OK\r\n"
    "CACHE-CONTROL: max-age=100\r\n"
    "DATE: Wed, 16 Dec 2026 08:07:30 GMT\r\n"
    "EXT:\r\n"
    "LOCATION: http://10.213.0.2:49494/description.xml\r\n"
    "SERVER: Linux, UPnP/1.0, Portable SDK for UPnP devices/1.8.4\r\n"
    "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
    "USN: uuid:GMediaRender-1_0-000-000-002::urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
    "\r\n";

// gmediarender's description, shortened.
const QByteArray kRendererDescription = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>
<friendlyName>Test Renderer</friendlyName>
<modelName>gmediarender</modelName>
<UDN>uuid:GMediaRender-1_0-000-000-002</UDN>
<iconList><icon><mimetype>image/png</mimetype><url>/upnp/grender-64x64.png</url></icon></iconList>
<serviceList>
<service>
<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>
<serviceId>urn:upnp-org:serviceId:AVTransport</serviceId>
<SCPDURL>/upnp/rendertransportSCPD.xml</SCPDURL>
<controlURL>/upnp/control/rendertransport1</controlURL>
<eventSubURL>/upnp/event/rendertransport1</eventSubURL>
</service>
<service>
<serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>
<controlURL>/upnp/control/rendercontrol1</controlURL>
<eventSubURL>/upnp/event/rendercontrol1</eventSubURL>
</service>
</serviceList>
</device>
<URLBase>http://10.213.0.2:49494/</URLBase>
</root>)";

// Puts URLBase before the devices, while kRendererDescription has it after them. Between them the
// tables cover both positions, so the parser cannot resolve addresses before it has seen the whole
// document.
QByteArray description(const QByteArray &devices, const QByteArray &urlBase = {})
{
    QByteArray out = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">";
    if (!urlBase.isEmpty())
        out += "<URLBase>" + urlBase + "</URLBase>";
    return out + devices + "</root>";
}

// An embedded device goes into a deviceList next to the device's own serviceList, which is how the
// tables build a renderer inside another device. Values are inserted without escaping.
QByteArray device(const QByteArray &type, const QByteArray &udn, const QByteArray &name,
                  const QByteArray &services, const QByteArray &embedded = {})
{
    QByteArray out = "<device><deviceType>" + type + "</deviceType><friendlyName>" + name
        + "</friendlyName><UDN>" + udn + "</UDN><serviceList>" + services + "</serviceList>";
    if (!embedded.isEmpty())
        out += "<deviceList>" + embedded + "</deviceList>";
    return out + "</device>";
}

// Holds only the service type and the two addresses. The rows that use it show that a description
// without serviceId or SCPDURL is still accepted.
QByteArray avTransport(const QByteArray &control, const QByteArray &event = "/evt")
{
    return "<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>"
        + control + "</controlURL><eventSubURL>" + event + "</eventSubURL></service>";
}

// The same text serves as ST header in the answers and as deviceType in the descriptions.
const QByteArray kRenderer = "urn:schemas-upnp-org:device:MediaRenderer:1";

// bounded() excludes its upper limit, so the + 1 makes maxSize itself possible, and 256 covers
// each byte value. Length 0 can occur too.
QByteArray randomBytes(QRandomGenerator &rng, int maxSize)
{
    QByteArray out(int(rng.bounded(maxSize + 1)), Qt::Uninitialized);
    for (char &c : out)
        c = char(rng.bounded(256));
    return out;
}

// Random bytes, truncations and single-byte mutations of valid inputs.
QList<QByteArray> fuzzInputs(const QList<QByteArray> &valid, int rounds)
{
    // The fixed seed gives the same inputs on each run, so a failing input can be reproduced.
    QRandomGenerator rng(20260115);
    QList<QByteArray> out;
    for (const QByteArray &v : valid) {
        // Long inputs are cut at roughly 64 places and short ones at each byte. The 12-byte
        // "01:02:03.500" has step 1 and gives 13 prefixes, from empty to complete; a 640-byte
        // input would have step 10 and give 65.
        for (int cut = 0; cut <= v.size(); cut += qMax(1, int(v.size() / 64)))
            out.append(v.left(cut));
    }
    for (int i = 0; i < rounds; ++i) {
        out.append(randomBytes(rng, 600));
        QByteArray mutated = valid.at(rng.bounded(int(valid.size())));
        // Overwrites up to four bytes, since the same position may be drawn twice. The empty check
        // keeps bounded() from being called with 0.
        for (int k = 0; k < 4 && !mutated.isEmpty(); ++k)
            mutated[int(rng.bounded(int(mutated.size())))] = char(rng.bounded(256));
        out.append(mutated);
        // Valid pieces glued together in random order.
        QByteArray glued;
        for (int k = 0; k < 3; ++k) {
            const QByteArray &piece = valid.at(rng.bounded(int(valid.size())));
            // The start may equal the size, which gives an empty piece, and mid() cuts a length
            // that runs past the end. A glued input is thus three fragments of at most 199 bytes
            // each.
            const int from = int(rng.bounded(int(piece.size()) + 1));
            glued += piece.mid(from, int(rng.bounded(200)));
        }
        out.append(glued);
    }
    return out;
}

} // namespace

// Functions ending in _data fill the table for the test of the same name, which Qt Test then runs
// once per row. The tests share no state, so rows and tests can be added or run on their own.
class CastParsersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchRequest();
    void ssdpAnswer_data();
    void ssdpAnswer();
    void deviceDescription_data();
    void deviceDescription();
    void deviceDescriptionRefusesEntities();
    void soapAnswerElements();
    void requestBodyAndSoapAction();
    void didlMetadataIsEscapedAndComplete_data();
    void didlMetadataIsEscapedAndComplete();
    void didlMetadataLeavesOutWhatXmlCannotCarry();
    void elementTextScan_data();
    void elementTextScan();
    void dlnaTimes_data();
    void dlnaTimes();
    void formatsDlnaTimes();
    void inferMediaType_data();
    void inferMediaType();
    void devicesSortedByNameCaseSensitive();
    void labelsAndStatusNames();
    void fuzzParsers();
};

// Compared byte for byte, including the empty line that ends the request. The argument 2 appears
// as the MX value, the seconds within which devices may spread their answers.
void CastParsersTest::searchRequest()
{
    QCOMPARE(dlna::ssdpSearchRequest(2),
             QByteArray("M-SEARCH * HTTP/1.1\r\n"
                        "HOST: 239.255.255.250:1900\r\n"
                        "MAN: \"ssdp:discover\"\r\n"
                        "MX: 2\r\n"
                        "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                        "\r\n"));
}

// Most rejected rows take a valid answer and spoil one thing, so that the rule named by the row is
// what decides. An empty location column stands for a rejected datagram.
void CastParsersTest::ssdpAnswer_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("location"); // empty: rejected

    QTest::newRow("renderer answer") << kRendererAnswer << "http://10.213.0.2:49494/description.xml";
    // Header names may be in any case, and bare line feeds are accepted as line ends.
    QTest::newRow("lower-case names, LF only")
        << QByteArray("HTTP/1.1 200 OK\nlocation: http://10.0.0.5/d.xml\nst: " + kRenderer + "\n\n")
        << "http://10.0.0.5/d.xml";
    // The version at the end of the device type is not fixed at 1, since later versions of a UPnP
    // device type stay compatible with earlier ones.
    QTest::newRow("later renderer version")
        << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.5:80/d\r\nST: "
                      "urn:schemas-upnp-org:device:MediaRenderer:3\r\n\r\n")
        << "http://10.0.0.5:80/d";
    QTest::newRow("status 404") << QByteArray(kRendererAnswer).replace("200 OK", "404 Not Found") << "";
    // An announcement carries its type in NT and has a request line in place of a status line. It
    // must not pass for an answer to the search.
    QTest::newRow("notify, not an answer")
        << QByteArray("NOTIFY * HTTP/1.1\r\nLOCATION: http://10.0.0.5/d\r\nNT: " + kRenderer + "\r\n\r\n")
        << "";
    // The replacement changes both ST and USN, so the answer is consistent but belongs to another
    // kind of device.
    QTest::newRow("other device type")
        << QByteArray(kRendererAnswer).replace("MediaRenderer", "MediaServer") << "";
    QTest::newRow("no location") << QByteArray("HTTP/1.1 200 OK\r\nST: " + kRenderer + "\r\n\r\n") << "";
    // The replaced text occurs only in the LOCATION line, so the scheme is the one difference from
    // the accepted answer.
    QTest::newRow("https location") << QByteArray(kRendererAnswer).replace("http://10.213", "https://10.213")
                                    << "";
    QTest::newRow("location without host")
        << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http:///d.xml\r\nST: " + kRenderer + "\r\n\r\n") << "";
    // The valid answer is complete and ends with its empty line, so the 9000 bytes after it are
    // the only ground for refusal.
    QTest::newRow("oversized datagram") << QByteArray(kRendererAnswer + QByteArray(9000, 'x')) << "";
    // The whole datagram is a little over 2000 bytes, far smaller than in the row before, so here
    // the length of the address is what counts.
    QTest::newRow("overlong location")
        << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.5/" + QByteArray(2000, 'a')
                      + "\r\nST: " + kRenderer + "\r\n\r\n")
        << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void CastParsersTest::ssdpAnswer()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, location);
    const auto answer = dlna::parseSsdpResponse(datagram);
    // The expected address doubles as the verdict: a result must exist exactly when the column is
    // not empty.
    QCOMPARE(answer.has_value(), !location.isEmpty());
    if (answer)
        QCOMPARE(answer->location.toString(), location);
}

// The valid column says whether a description is accepted at all. An accepted one may still have
// empty control and event addresses, and for rejected rows the remaining columns are not looked
// at.
void CastParsersTest::deviceDescription_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("udn");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("event");

    // The directory and the port are there on purpose: relative addresses must keep /dev/,
    // absolute paths must drop it, and both must keep port 8080.
    const QString loc = QStringLiteral("http://10.0.0.5:8080/dev/desc.xml");
    QTest::newRow("gmediarender, URLBase")
        << kRendererDescription << "http://10.213.0.2:49494/description.xml" << true
        << "uuid:GMediaRender-1_0-000-000-002"
        << "Test Renderer"
        << "http://10.213.0.2:49494/upnp/control/rendertransport1"
        << "http://10.213.0.2:49494/upnp/event/rendertransport1";
    // "ctl/av" replaces desc.xml, the last part of the location, and so becomes /dev/ctl/av.
    QTest::newRow("relative to the location")
        << description(device(kRenderer, "uuid:a", "TV", avTransport("ctl/av", "evt/av"))) << loc << true
        << "uuid:a"
        << "TV"
        << "http://10.0.0.5:8080/dev/ctl/av"
        << "http://10.0.0.5:8080/dev/evt/av";
    QTest::newRow("absolute paths, no URLBase")
        << description(device(kRenderer, "uuid:a", "TV", avTransport("/ctl"))) << loc << true << "uuid:a"
        << "TV"
        << "http://10.0.0.5:8080/ctl"
        << "http://10.0.0.5:8080/evt";
    // The parser only resolves addresses. Keeping them on the renderer's own host is a separate
    // step, which the discovery test covers.
    QTest::newRow("absolute addresses elsewhere are kept (the caller rejects them)")
        << description(device(kRenderer, "uuid:a", "TV", avTransport("http://10.9.9.9/ctl"))) << loc << true
        << "uuid:a"
        << "TV"
        << "http://10.9.9.9/ctl"
        << "http://10.0.0.5:8080/evt";
    // A usable URLBase takes the place of the location, so both relative addresses move to its
    // host and port.
    QTest::newRow("URLBase elsewhere moves relative addresses")
        << description(device(kRenderer, "uuid:a", "TV", avTransport("/ctl")), "http://10.9.9.9:1/") << loc
        << true << "uuid:a"
        << "TV"
        << "http://10.9.9.9:1/ctl"
        << "http://10.9.9.9:1/evt";
    // With an ftp base the result equals the row without any URLBase: the location is used again
    // and the description stays valid.
    QTest::newRow("unusable URLBase ignored")
        << description(device(kRenderer, "uuid:a", "TV", avTransport("/ctl")), "ftp://x/") << loc << true
        << "uuid:a"
        << "TV"
        << "http://10.0.0.5:8080/ctl"
        << "http://10.0.0.5:8080/evt";
    // The search goes into the deviceList. The id and name must be those of the inner renderer,
    // not of the root device around it.
    QTest::newRow("renderer embedded in another root device")
        << description(device("urn:schemas-upnp-org:device:Basic:1", "uuid:root", "Box", "",
                              device(kRenderer, "uuid:inner", "Box TV", avTransport("/inner"))))
        << loc << true << "uuid:inner"
        << "Box TV"
        << "http://10.0.0.5:8080/inner"
        << "http://10.0.0.5:8080/evt";
    // A renderer without the service is still a valid description. Its empty addresses tell the
    // caller that it cannot be controlled.
    QTest::newRow("no AVTransport") << description(device(kRenderer, "uuid:a", "TV", "")) << loc << true
                                    << "uuid:a"
                                    << "TV"
                                    << ""
                                    << "";
    // The reverse nesting: the service belongs to a device inside the renderer, so the renderer's
    // own addresses must stay empty.
    QTest::newRow("AVTransport of another device is not borrowed") << description(
        device(kRenderer, "uuid:a", "TV", "",
               device("urn:schemas-upnp-org:device:Basic:1", "uuid:b", "X", avTransport("/x"))))
                                                                   << loc << true << "uuid:a"
                                                                   << "TV"
                                                                   << ""
                                                                   << "";
    // The UDN becomes the device's id, so a description without one is refused even though
    // everything else is present.
    QTest::newRow("no UDN") << description(device(kRenderer, "", "TV", avTransport("/c"))) << loc << false
                            << ""
                            << ""
                            << ""
                            << "";
    // Well-formed and with a UDN, yet refused because the outermost element is not root. A web
    // page served at the address must not become a device.
    QTest::newRow("not a root element")
        << QByteArray("<html><device><UDN>uuid:a</UDN></device></html>") << loc << false << ""
        << ""
        << ""
        << "";
    QTest::newRow("no device") << description("") << loc << false << ""
                               << ""
                               << ""
                               << "";
    QTest::newRow("too deep") << QByteArray("<root>" + QByteArray("<a>").repeated(40)
                                            + QByteArray("</a>").repeated(40) + "</root>")
                              << loc << false << ""
                              << ""
                              << ""
                              << "";
}

void CastParsersTest::deviceDescription()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, location);
    QFETCH(bool, valid);
    const auto parsed = dlna::parseDeviceDescription(xml, QUrl(location));
    QCOMPARE(parsed.has_value(), valid);
    if (!parsed)
        return;
    // QTEST compares with the column of that name in the current row.
    QTEST(parsed->udn, "udn");
    QTEST(parsed->friendlyName, "name");
    QTEST(parsed->avTransportControlUrl.toString(), "control");
    QTEST(parsed->avTransportEventUrl.toString(), "event");
}

// Each entity multiplies the one before: a is 10 characters, b is 10 times a, or 100, and c is 8
// times b, or 800. A few more levels would fill memory, so a document that declares entities
// yields nothing, in the description parser and in the general element reader alike.
void CastParsersTest::deviceDescriptionRefusesEntities()
{
    // An entity bomb inside a DTD: refused before any expansion.
    const QByteArray bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<root><device><UDN>uuid:x</UDN><friendlyName>&c;</friendlyName></device></root>";
    QVERIFY(!dlna::parseDeviceDescription(bomb, QUrl("http://10.0.0.5/")).has_value());
    QVERIFY(xmlElementTexts(bomb, {QStringLiteral("friendlyName")}).isEmpty());
}

// Covers xmlElementTexts(), which reads several elements in one pass through a real XML parser.
// The other function, xmlElementText(), scans plain text and has its own table further down.
void CastParsersTest::soapAnswerElements()
{
    const QByteArray answer =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<u:GetPositionInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
        "<Track>1</Track><TrackDuration> 0:20:00 </TrackDuration>"
        "<TrackMetaData>&lt;DIDL-Lite&gt;&lt;/DIDL-Lite&gt;</TrackMetaData>"
        "<RelTime>0:00:05</RelTime><AbsTime>NOT_IMPLEMENTED</AbsTime>"
        "</u:GetPositionInfoResponse></s:Body></s:Envelope>";
    const auto values = xmlElementTexts(answer,
                                        {QStringLiteral("RelTime"), QStringLiteral("TrackDuration"),
                                         QStringLiteral("TrackMetaData"), QStringLiteral("Missing")});
    QCOMPARE(values.value(QStringLiteral("RelTime")), QStringLiteral("0:00:05"));
    // The spaces around the value in the answer are trimmed.
    QCOMPARE(values.value(QStringLiteral("TrackDuration")), QStringLiteral("0:20:00"));
    // One layer of escaping is removed, so the metadata comes back as XML text that can be parsed
    // in turn.
    QCOMPARE(values.value(QStringLiteral("TrackMetaData")), QStringLiteral("<DIDL-Lite></DIDL-Lite>"));
    // An element that was not found has no entry. Callers can therefore tell a missing value from
    // an empty one, which value() alone would not show.
    QVERIFY(!values.contains(QStringLiteral("Missing")));

    // A fault, as renderers send it with status 500.
    const QByteArray fault =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
        "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
        "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
        "<errorDescription>Transition not available</errorDescription></UPnPError>"
        "</detail></s:Fault></s:Body></s:Envelope>";
    // The error elements lie deep inside the fault and in a default namespace of their own, and
    // are still found by their bare names.
    const auto faultValues = xmlElementTexts(
        fault, {QStringLiteral("errorCode"), QStringLiteral("errorDescription")});
    QCOMPARE(faultValues.value(QStringLiteral("errorCode")), QStringLiteral("701"));
    QCOMPARE(faultValues.value(QStringLiteral("errorDescription")),
             QStringLiteral("Transition not available"));
}

// Checks the body and the action header one by one first, then the complete request that is
// assembled from them.
void CastParsersTest::requestBodyAndSoapAction()
{
    const QByteArray expected =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetTransportInfo "
        "xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID></"
        "u:GetTransportInfo>"
        "</s:Body></s:Envelope>";
    const dlna::SoapArguments instanceOnly{{QStringLiteral("InstanceID"), QStringLiteral("0")}};
    QCOMPARE(dlna::avTransportRequestBody(QStringLiteral("GetTransportInfo"), instanceOnly), expected);
    // The quotes are part of the header value, as SOAP 1.1 asks for, and a # separates the service
    // type from the action.
    QCOMPARE(dlna::avTransportSoapAction(QStringLiteral("Play")),
             QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#Play\""));

    // The whole request, as the session and the player's readings send it.
    const QUrl control(QStringLiteral("http://10.0.0.5:49152/upnp/control/rendertransport1"));
    const HttpRequest request = dlna::avTransportRequest(control, QStringLiteral("GetTransportInfo"),
                                                         instanceOnly);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.url, control);
    QCOMPARE(request.body, expected);
    // Checked before the indexed reads below, because a failed comparison returns from the test
    // and at(1) is then not reached with too short a list.
    QCOMPARE(request.headers.size(), 2);
    QCOMPARE(request.headers.at(0).name, QByteArray("content-type"));
    QCOMPARE(request.headers.at(0).value, QByteArray("text/xml; charset=\"utf-8\""));
    QCOMPARE(request.headers.at(1).name, QByteArray("SOAPACTION"));
    QCOMPARE(request.headers.at(1).value,
             QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#GetTransportInfo\""));
}

// The enum goes through the table as an int and is cast back in the test, so this table needs no
// metatype for it.
void CastParsersTest::didlMetadataIsEscapedAndComplete_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("mime");
    QTest::newRow("hls") << int(MediaType::hls) << "application/vnd.apple.mpegurl";
    QTest::newRow("mkv") << int(MediaType::mkv) << "video/x-matroska";
    QTest::newRow("mpeg-ts") << int(MediaType::mpegTs) << "video/mp2t";
    QTest::newRow("mp4") << int(MediaType::mp4) << "video/mp4";
}

// The title and addresses contain the characters that XML reserves. The test sends them through
// both escaping layers, undoes each with a parser and expects the original text, so one escape too
// few or too many shows up as a difference.
void CastParsersTest::didlMetadataIsEscapedAndComplete()
{
    QFETCH(int, type);
    QFETCH(QString, mime);
    MediaDescription media;
    media.url = QStringLiteral("http://10.0.0.1:8000/v.mp4?a=1&b=<2>");
    media.type = MediaType(type);
    media.title = QStringLiteral("Tom & Jerry <\"O'Brien\">");
    media.imageUrl = QStringLiteral("http://10.0.0.1/p.jpg?x=1&y=2");

    // The request carries the DIDL escaped once more; read back through both
    // layers, every value arrives unchanged.
    const QByteArray body = dlna::avTransportRequestBody(
        QStringLiteral("SetAVTransportURI"),
        {{QStringLiteral("InstanceID"), QStringLiteral("0")},
         {QStringLiteral("CurrentURI"), media.url},
         {QStringLiteral("CurrentURIMetaData"), dlna::didlLiteMetadata(media)}});
    // Undoes the outer layer: CurrentURI is then final, while the metadata is still a DIDL
    // document with its inner escaping in place.
    const auto args = xmlElementTexts(body,
                                      {QStringLiteral("CurrentURI"), QStringLiteral("CurrentURIMetaData")});
    QCOMPARE(args.value(QStringLiteral("CurrentURI")), media.url);

    QXmlStreamReader didl(args.value(QStringLiteral("CurrentURIMetaData")));
    QHash<QString, QString> found;
    QString protocolInfo;
    while (!didl.atEnd()) {
        if (didl.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString key = didl.namespaceUri().toString() + QLatin1Char('|') + didl.name().toString();
        // The attribute must be read now, because readElementText() below moves the reader past
        // this start tag.
        if (didl.name() == QLatin1String("res"))
            protocolInfo = didl.attributes().value(QStringLiteral("protocolInfo")).toString();
        // The two containers are left out because readElementText() raises an error on an element
        // that has child elements. Those children are met by the loop itself.
        if (didl.name() != QLatin1String("DIDL-Lite") && didl.name() != QLatin1String("item"))
            found.insert(key, didl.readElementText());
    }
    // The loop also ends on a parse error, so without this check a broken document could pass for
    // a short one.
    QVERIFY2(!didl.hasError(), qPrintable(didl.errorString()));
    QCOMPARE(found.value(QStringLiteral("http://purl.org/dc/elements/1.1/|title")), media.title);
    QCOMPARE(found.value(QStringLiteral("urn:schemas-upnp-org:metadata-1-0/upnp/|class")),
             QStringLiteral("object.item.videoItem"));
    QCOMPARE(found.value(QStringLiteral("urn:schemas-upnp-org:metadata-1-0/upnp/|albumArtURI")),
             media.imageUrl);
    QCOMPARE(found.value(QStringLiteral("urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/|res")), media.url);
    // For the mp4 row this is "http-get:*:video/mp4:*".
    QCOMPARE(protocolInfo, QStringLiteral("http-get:*:%1:*").arg(mime));
}

void CastParsersTest::didlMetadataLeavesOutWhatXmlCannotCarry()
{
    MediaDescription media;
    media.url = QStringLiteral("http://10.0.0.1:8000/v.mp4");
    media.type = MediaType::mp4;
    // Two control characters and U+FFFE are not allowed in XML 1.0, even escaped, while the tab
    // is. The expected title loses those three and keeps the tab and the space.
    media.title = QStringLiteral("Ep\x01 1\x1f\tfinal") + QChar(0xfffe);

    QXmlStreamReader didl(dlna::didlLiteMetadata(media));
    QString title;
    while (!didl.atEnd()) {
        if (didl.readNext() == QXmlStreamReader::StartElement && didl.name() == QLatin1String("title"))
            title = didl.readElementText();
    }
    // A forbidden character left in the document would stop the reader here with an error.
    QVERIFY2(!didl.hasError(), qPrintable(didl.errorString()));
    QCOMPARE(title, QStringLiteral("Ep 1\tfinal"));
}

// Pins down a plain text scan for an exact <tag>...</tag> pair, not XML parsing. Prefixes,
// attributes and a different letter case all make another tag, and escapes stay as they are.
void CastParsersTest::elementTextScan_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<std::optional<QString>>("expected");

    const auto some = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    QTest::newRow("plain") << "<a><CurrentTransportState>PLAYING</CurrentTransportState></a>"
                           << "CurrentTransportState" << some("PLAYING");
    QTest::newRow("trimmed") << "<RelTime>\n  0:00:05 \t</RelTime>"
                             << "RelTime" << some("0:00:05");
    // An empty element is a found value, unlike the missing ones, which give no value at all.
    QTest::newRow("empty element") << "<RelTime></RelTime>"
                                   << "RelTime" << some("");
    QTest::newRow("missing") << "<Other>1</Other>"
                             << "RelTime" << std::optional<QString>();
    QTest::newRow("case-sensitive") << "<reltime>1</reltime>"
                                    << "RelTime" << std::optional<QString>();
    QTest::newRow("prefixed element is another tag") << "<u:RelTime>1</u:RelTime>"
                                                     << "RelTime" << std::optional<QString>();
    QTest::newRow("first of several") << "<T>one</T><T>two</T>"
                                      << "T" << some("one");
    // The first T holds markup instead of text, so the scan passes over it and goes on to the next
    // one.
    QTest::newRow("element with children skipped, next one taken") << "<T><x/></T><T>plain</T>"
                                                                   << "T" << some("plain");
    QTest::newRow("no closing tag") << "<T>open"
                                    << "T" << std::optional<QString>();
    QTest::newRow("attributes do not match") << "<T a=\"1\">v</T>"
                                             << "T" << std::optional<QString>();
    // xmlElementTexts() would turn this into "a & b".
    QTest::newRow("escaped text kept as sent") << "<T>a &amp; b</T>"
                                               << "T" << some("a &amp; b");
    // The outer tag has no plain text before the next markup, so the inner pair is the first that
    // fits.
    QTest::newRow("an open tag inside the text restarts the search") << "<T><T>inner</T>"
                                                                     << "T" << some("inner");
    QTest::newRow("empty tag name") << "<>x</>"
                                    << "" << std::optional<QString>();
}

void CastParsersTest::elementTextScan()
{
    QFETCH(QString, xml);
    QFETCH(QString, tag);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(xmlElementText(xml, tag), expected);
}

// The rule shown by the rows: the first three parts count as hours, minutes and seconds, and a
// part that cannot be used counts as 0. In the first row 1 h, 2 min and 3 s are 3723 s, and the
// fraction adds 500 ms.
void CastParsersTest::dlnaTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms"); // -1: none

    // What the player's reading shows is the whole seconds of these.
    QTest::newRow("fraction dropped from the seconds") << "01:02:03.500" << qint64(3723500);
    QTest::newRow("one fraction digit") << "1:02:03.5" << qint64(3723500);
    QTest::newRow("short hours") << "0:20:00" << qint64(1200000);
    // Hours have no upper limit of two digits: 123 × 3600 + 1 is 442801 s.
    QTest::newRow("long hours") << "123:00:01" << qint64(442801000);
    // Exactly these two spellings of zero mean that there is no reading. The rows with 0:0:0 and
    // 0:00:00.000 show that other spellings give a real 0.
    QTest::newRow("zero, short form") << "0:00:00" << qint64(-1);
    QTest::newRow("zero, long form") << "00:00:00" << qint64(-1);
    QTest::newRow("not implemented") << "NOT_IMPLEMENTED" << qint64(-1);
    QTest::newRow("two parts") << "12:34" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    // 3600 + 0 + 3 is 3603 s: the bad minutes do not discard the rest.
    QTest::newRow("part that is no number counts as 0") << "1:xx:03" << qint64(3603000);
    QTest::newRow("more parts: first three") << "10:00:05:99" << qint64(36005000);
    QTest::newRow("other zero spelling is a reading") << "0:0:0" << qint64(0);
    QTest::newRow("zero with a fraction is a reading") << "0:00:00.000" << qint64(0);
    // The hours do not fit an integer and drop out, which leaves the 7 seconds.
    QTest::newRow("huge hours count as 0") << "99999999999999999999:00:07" << qint64(7000);
    // A fraction written as a quotient adds nothing, and the whole seconds before it are kept.
    QTest::newRow("fraction F/F form ignored") << "0:00:10.1/3" << qint64(10000);
    // 61 minutes are 3660 s: values above 59 are neither refused nor cut.
    QTest::newRow("minutes past 59 count as written") << "0:61:00" << qint64(3660000);
    QTest::newRow("negative hours count as 0") << "-1:00:05" << qint64(5000);
}

void CastParsersTest::dlnaTimes()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    const auto parsed = dlna::parseDlnaTime(text);
    // Using -1 for no reading keeps it apart from a real 0, which the table also contains.
    QCOMPARE(parsed ? qint64(parsed->count()) : qint64(-1), ms);
}

// Hours are padded to two digits but may grow: 100 h and 1 s gives "100:00:01". The first value is
// 1 h, 2 min and 3 s.
void CastParsersTest::formatsDlnaTimes()
{
    QCOMPARE(dlna::formatDlnaTime(3723s), QStringLiteral("01:02:03"));
    QCOMPARE(dlna::formatDlnaTime(65s), QStringLiteral("00:01:05"));
    QCOMPARE(dlna::formatDlnaTime(100h + 1s), QStringLiteral("100:00:01"));
}

// The type follows from the extension of the path, whatever its letter case, and mp4 is the answer
// when nothing matches, even for an empty address.
void CastParsersTest::inferMediaType_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<MediaType>("type");
    QTest::newRow("upper-case m3u8 with query") << "http://h/a/Play.M3U8?token=1" << MediaType::hls;
    QTest::newRow("live path") << "http://h/live" << MediaType::mp4;
    QTest::newRow("mkv") << "http://h/movie.mkv" << MediaType::mkv;
    QTest::newRow("ts") << "http://h:8080/u/p/123.ts" << MediaType::mpegTs;
    QTest::newRow("mpegts") << "http://h/ch.MPEGTS" << MediaType::mpegTs;
    // The path ends in .mp4, so the .m3u8 in the query must not turn it into hls.
    QTest::newRow("query does not count") << "http://h/file.mp4?x=.m3u8" << MediaType::mp4;
    QTest::newRow("fragment does not count") << "http://h/file#a.mkv" << MediaType::mp4;
    QTest::newRow("unparseable: whole address") << "http://h/%zz.m3u8" << MediaType::hls;
    QTest::newRow("empty") << "" << MediaType::mp4;
}

void CastParsersTest::inferMediaType()
{
    QFETCH(QString, url);
    QFETCH(MediaType, type);
    QCOMPARE(PlayerCastService::_inferMediaType(url), type);
}

// Two checks: each model keeps its own id, address, protocol and device when the order changes,
// and names compare by character code rather than by language rules.
void CastParsersTest::devicesSortedByNameCaseSensitive()
{
    auto dev = [](const char *id, const char *name, CastProtocol protocol) {
        CastDevice d;
        d.id = QString::fromUtf8(id);
        d.name = QString::fromUtf8(name);
        d.protocol = protocol;
        d.address = QStringLiteral("10.0.0.7");
        return d;
    };
    // Given in the wrong order on purpose, so a list that was merely copied would fail.
    const auto two = PlayerCastService::_deviceModels(
        {dev("1", "b", CastProtocol::dlna), dev("2", "A", CastProtocol::chromecast)});
    QCOMPARE(two.size(), 2);
    QCOMPARE(two.at(0).name, QStringLiteral("A"));
    QCOMPARE(two.at(1).name, QStringLiteral("b"));
    QCOMPARE(two.at(0).capability, CastCapability::chromecast);
    QCOMPARE(two.at(1).capability, CastCapability::dlna);
    QCOMPARE(two.at(1).id, QStringLiteral("1"));
    QCOMPARE(two.at(1).address, QStringLiteral("10.0.0.7"));
    QCOMPARE(two.at(1).device.id, QStringLiteral("1"));

    // Code-unit order: upper case before lower case, "Z" before "a".
    QStringList names;
    for (const auto &m : PlayerCastService::_deviceModels(
             {dev("1", "a", CastProtocol::dlna), dev("2", "Z", CastProtocol::dlna),
              dev("3", "B", CastProtocol::dlna), dev("4", "Sala", CastProtocol::dlna),
              dev("5", "sala", CastProtocol::dlna)}))
        names.append(m.name);
    // The first letters have the codes B 66, S 83, Z 90, a 97 and s 115. Sorting without regard to
    // case would put "a" first.
    QCOMPARE(names, (QStringList{"B", "Sala", "Z", "a", "sala"}));
}

// Each state passes through two functions, from session state to status and from status to name,
// so a wrong entry in either mapping shows as a wrong name.
void CastParsersTest::labelsAndStatusNames()
{
    QCOMPARE(castCapabilityLabel(CastCapability::chromecast), QStringLiteral("Chromecast"));
    QCOMPARE(castCapabilityLabel(CastCapability::dlna), QStringLiteral("DLNA/UPnP"));
    QCOMPARE(castCapabilityLabel(CastCapability::airplay), QStringLiteral("AirPlay"));
    QCOMPARE(castCapabilityFor(CastProtocol::airplay), CastCapability::airplay);
    const QList<std::pair<SessionState, const char *>> states = {
        {SessionState::connecting, "connecting"},
        {SessionState::connected, "connected"},
        {SessionState::loading, "loading"},
        {SessionState::playing, "playing"},
        {SessionState::paused, "paused"},
        {SessionState::buffering, "buffering"},
        {SessionState::idle, "idle"},
        {SessionState::disconnected, "disconnected"}};
    for (const auto &[state, name] : states)
        QCOMPARE(castSessionStatusName(castSessionStatusFor(state)), QString::fromLatin1(name));
}

// Feeds each input to every parser, whichever one it was derived from. Where a parser accepts
// something, the result must still keep that parser's basic promises; elsewhere it is enough to
// return in time.
void CastParsersTest::fuzzParsers()
{
    // At least one valid sample per kind of parser, because prefixes and mutations of valid text
    // get deeper into the code than random bytes do.
    const QList<QByteArray> valid = {
        kRendererAnswer,
        kRendererDescription,
        description(device("urn:schemas-upnp-org:device:Basic:1", "uuid:root", "Box", "",
                           device(kRenderer, "uuid:inner", "Box TV", avTransport("/inner")))),
        "<s:Envelope><s:Body><u:GetPositionInfoResponse><RelTime>0:00:05</RelTime><TrackDuration>1:00:00.25"
        "</TrackDuration></u:GetPositionInfoResponse></s:Body></s:Envelope>",
        "01:02:03.500",
        "http://h/a/Play.M3U8?token=1",
    };
    // Each of the 3000 rounds adds one random, one mutated and one glued input, so 9000 inputs
    // come on top of the prefixes.
    const QList<QByteArray> inputs = fuzzInputs(valid, 3000);
    const QStringList soapNames = {QStringLiteral("RelTime"), QStringLiteral("TrackDuration"),
                                   QStringLiteral("CurrentTransportState")};
    QElapsedTimer timer;
    // Started after the inputs are built, so the limit below measures the parsers and not the
    // generator.
    timer.start();
    int accepted = 0;
    for (const QByteArray &input : inputs) {
        // Bytes that are not valid UTF-8 become replacement characters, so the parsers that take
        // text see a well-formed string, while the others get the raw bytes.
        const QString text = QString::fromUtf8(input);
        if (const auto a = dlna::parseSsdpResponse(input)) {
            // The same rule as in the ssdpAnswer table: whatever is accepted has a valid address
            // with the http scheme.
            QVERIFY(a->location.isValid());
            QCOMPARE(a->location.scheme(), QStringLiteral("http"));
            ++accepted;
        }
        if (const auto d = dlna::parseDeviceDescription(input, QUrl("http://10.0.0.5/d.xml")))
            QVERIFY(!d->udn.isEmpty());
        // The results of these scans are ignored: for arbitrary input there is no expected value,
        // only the demand that the call returns.
        xmlElementTexts(input, soapNames);
        xmlElementText(text, QStringLiteral("RelTime"));
        xmlElementText(text, QStringLiteral("T"));
        if (const auto t = dlna::parseDlnaTime(text))
            QVERIFY(t->count() >= 0);
        PlayerCastService::_inferMediaType(text);
    }
    // Counts accepted SSDP answers only. At 0 the checks on the location inside the loop would not
    // have run even once, and the test would prove little.
    QVERIFY(accepted > 0); // the loop did reach the accepting paths
    // The limit covers all inputs together. It is wide enough for slow machines and still catches
    // a parser whose time grows steeply with the input.
    QVERIFY2(timer.elapsed() < 20000, "parsers must stay fast on hostile input");
}

QTEST_GUILESS_MAIN(CastParsersTest)
#include "tst_cast_parsers.moc"
