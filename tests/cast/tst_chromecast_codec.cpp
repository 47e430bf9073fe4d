// The two wire formats of Chromecast casting: DNS messages of discovery and
// the framed protocol-buffers message of the session channel.
#include "support/DnsBuilder.h"

#include "platform/cast/chromecast/CastChannelMessage.h"
#include "platform/cast/chromecast/MdnsMessage.h"

#include <QRandomGenerator>
#include <QTest>

using namespace telvora::cast;
using telvora::test::DnsBuilder;
using telvora::test::ipv4;

namespace {

// The span only borrows the bytes, so the array must outlive every use of it. The callers here
// pass named arrays that live to the end of the test.
std::span<const std::uint8_t> span(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QByteArray qbytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<qsizetype>(v.size()));
}

// The size is passed along because encoded messages hold zero bytes. Built from the pointer alone,
// the array would end at the first of them.
QByteArray qbytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string_view view(const QByteArray &b)
{
    return {b.constData(), static_cast<std::size_t>(b.size())};
}

// A receiver's answer as Chromecasts send it: PTR answer, SRV, TXT and A as
// additionals, names compressed.
DnsBuilder chromecastAnswer()
{
    // Tests reach these records by index, 0 for PTR, 1 for SRV, 2 for TXT and 3 for A, and the TXT
    // strings by position too, so reordering either breaks readsChromecastAnswer.
    DnsBuilder b;
    b.ptr("_googlecast._tcp.local", "Chromecast-1f2e._googlecast._tcp.local")
        .additionals()
        .srv("Chromecast-1f2e._googlecast._tcp.local", 8009, "1f2e-host.local")
        .txt("Chromecast-1f2e._googlecast._tcp.local",
             {"id=1f2e3d4c", "cd=AB12", "rm=", "ve=05", "md=Chromecast Ultra", "fn=Sala de Estar",
              "ca=201221"})
        .a("1f2e-host.local", ipv4(192, 168, 1, 40));
    return b;
}

// Builds the 12-byte DNS header: an ID of zero, the flags, then the question, answer, authority
// and additional counts. The counts are written as given, so a test can claim more records than it
// appends.
QByteArray header(std::uint16_t flags, std::uint16_t qd, std::uint16_t an, std::uint16_t ns, std::uint16_t ar)
{
    QByteArray h;
    // Each word goes out high byte first, so flags of 0x8400 become 84 00. The leading zero needs
    // its cast because the braced list must have one element type.
    for (std::uint16_t v : {std::uint16_t(0), flags, qd, an, ns, ar}) {
        h.append(char(v >> 8));
        h.append(char(v & 0xff));
    }
    return h;
}

// Base message for the channel tests. The payload type is left at its default, which
// encodesCastMessage expects on the wire as 0 and castMessageRoundTrips treats as text.
channel::CastMessage connectMessage()
{
    channel::CastMessage m;
    m.sourceId = "sender-0";
    m.destinationId = "receiver-0";
    m.nameSpace = "urn:x-cast:com.google.cast.tp.connection";
    m.payloadUtf8 = R"({"type":"CONNECT"})";
    return m;
}

} // namespace

class ChromecastCodecTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows
    // for the slot of the same name. Renaming one of a pair means renaming the other.
    void buildsPtrQuery_data();
    void buildsPtrQuery();
    void readsChromecastAnswer();
    void readsNames_data();
    void readsNames();
    void dropsMalformedRecordsAndKeepsTheRest();
    void boundsRecordCount();
    void truncatedAnswersKeepCompleteRecords();
    void txtAttributes_data();
    void txtAttributes();
    void dnsSurvivesRandomInput();

    void encodesCastMessage();
    void castMessageRoundTrips_data();
    void castMessageRoundTrips();
    void rejectsMalformedCastMessages_data();
    void rejectsMalformedCastMessages();
    void framesStream_data();
    void framesStream();
    void rejectsOversizedFrames();
    void castCodecSurvivesRandomInput();
};

void ChromecastCodecTest::buildsPtrQuery_data()
{
    QTest::addColumn<bool>("unicast");
    QTest::addColumn<QByteArray>("expected");
    // Each label follows its length: 11 for _googlecast, 4 for _tcp, 5 for local, then the zero
    // that ends the name, 24 bytes in all. The size is explicit since a plain literal would stop
    // before that zero. Type 12 is PTR.
    const QByteArray question = QByteArray("\x0b_googlecast\x04_tcp\x05local\x00", 24)
        + QByteArray("\x00\x0c", 2);
    QTest::newRow("multicast answer asked")
        << false << header(0, 1, 0, 0, 0) + question + QByteArray("\x00\x01", 2);
    // The top bit of the question's class asks for a unicast answer, so class IN turns from 0x0001
    // into 0x8001. Nothing else in the packet changes.
    QTest::newRow("unicast answer asked (QU bit)")
        << true << header(0, 1, 0, 0, 0) + question + QByteArray("\x80\x01", 2);
}

void ChromecastCodecTest::buildsPtrQuery()
{
    QFETCH(bool, unicast);
    QFETCH(QByteArray, expected);
    QCOMPARE(qbytes(mdns::buildQuery("_googlecast._tcp.local", mdns::typePtr, unicast)), expected);

    // The handwritten bytes are parsed, not the output of buildQuery, so a mistake shared by
    // writer and reader cannot cancel itself out.
    const auto parsed = mdns::parseMessage(span(expected));
    QVERIFY(parsed);
    QVERIFY(!parsed->isResponse());
    QCOMPARE(parsed->questions.size(), std::size_t(1));
    QCOMPARE(parsed->questions[0].name, std::string("_googlecast._tcp.local"));
    QCOMPARE(parsed->questions[0].unicastResponse, unicast);

    // Names DNS cannot carry give no query at all.
    QVERIFY(mdns::buildQuery("a..local", mdns::typePtr, false).empty());
    // A label holds at most 63 bytes because the top two bits of its length byte mark pointers, so
    // 64 is the first size refused. In the case before it, the empty label would be written as a
    // zero byte and end the name after "a".
    QVERIFY(mdns::buildQuery(std::string(64, 'x') + ".local", mdns::typePtr, false).empty());
}

void ChromecastCodecTest::readsChromecastAnswer()
{
    const DnsBuilder b = chromecastAnswer();
    const auto m = mdns::parseMessage(b.bytes());
    QVERIFY(m);
    QVERIFY(m->isResponse());
    QVERIFY(!m->truncated);
    // Answers and additionals land in one list in wire order, so the PTR comes first although it
    // sits in a section of its own.
    QCOMPARE(m->records.size(), std::size_t(4));

    const mdns::Record &ptr = m->records[0];
    QCOMPARE(ptr.type, mdns::typePtr);
    QCOMPARE(ptr.name, std::string("_googlecast._tcp.local"));
    QCOMPARE(ptr.ptrTarget, std::string("Chromecast-1f2e._googlecast._tcp.local"));
    QCOMPARE(ptr.ttl, 120u);

    const mdns::Record &srv = m->records[1];
    QCOMPARE(srv.type, mdns::typeSrv);
    // In a multicast DNS record the top bit of the class is the cache-flush flag. It must be split
    // off, or rclass would read 0x8001 and not match classIn.
    QVERIFY(srv.cacheFlush);
    QCOMPARE(srv.rclass, mdns::classIn);
    QCOMPARE(srv.name, std::string("Chromecast-1f2e._googlecast._tcp.local"));
    QCOMPARE(srv.srv.port, std::uint16_t(8009));
    QCOMPARE(srv.srv.target, std::string("1f2e-host.local"));

    const mdns::Record &txt = m->records[2];
    QCOMPARE(txt.type, mdns::typeTxt);
    // The strings stay raw and in order at this stage, and "rm=" counts although its value is
    // empty. Splitting into keys and values is left to txtAttributes.
    QCOMPARE(txt.txt.size(), std::size_t(7));
    QCOMPARE(txt.txt[5], std::string("fn=Sala de Estar"));

    const mdns::Record &a = m->records[3];
    QCOMPARE(a.type, mdns::typeA);
    QCOMPARE(a.name, std::string("1f2e-host.local"));
    QCOMPARE(a.ipv4, ipv4(192, 168, 1, 40));
}

void ChromecastCodecTest::readsNames_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    // Where reading goes on after the name. With compression this is the byte after the first
    // pointer met, not the place the pointer led to.
    QTest::addColumn<int>("next");

    // 12 bytes of padding stand for a header so offsets look like real ones.
    const QByteArray pad(12, '\0');
    // One length byte, five letters and the closing zero fill offsets 12 to 18, so whatever a row
    // appends after it starts at 19.
    const QByteArray local("\x05local\x00", 7); // at 12
    QTest::newRow("plain labels") << pad + local << 12 << true << "local" << 19;
    QTest::newRow("root name") << pad + QByteArray(1, '\0') << 12 << true << "" << 13;
    // A pointer is two bytes with the top two bits set and the offset in the other 14, so c0 0c
    // means offset 12. The name takes 19 to 25, hence next is 26.
    QTest::newRow("label then pointer back")
        << pad + local + QByteArray("\x04host\xc0\x0c", 7) << 19 << true << "host.local" << 26;
    // "b" sits at 19 and points to 12, "a" sits at 23 and points to 19 (0x13), and reading resumes
    // at 27. The literals are split because a hex escape takes every hex digit after it: "\x01b"
    // would be one character.
    QTest::newRow("chain of pointers back") << pad + local
            + QByteArray("\x01"
                         "b\xc0\x0c",
                         4)
            + QByteArray("\x01"
                         "a\xc0\x13",
                         4) << 23 << true << "a.b.local"
                                            << 27;
    QTest::newRow("pointer to itself") << pad + QByteArray("\xc0\x0c", 2) << 12 << false << "" << 0;
    // A readable name lies at the target, offset 14, yet the pointer is refused because it does
    // not lead backwards.
    QTest::newRow("pointer forward") << pad + QByteArray("\xc0\x0e", 2) + local << 12 << false << "" << 0;
    // Backwards, but the labels it lands on run into the same pointer again.
    QTest::newRow("loop through earlier labels") << pad
            + QByteArray("\x01"
                         "a\xc0\x0c",
                         4) << 14 << false << "" << 0;
    QTest::newRow("two pointers pointing at each other")
        << pad + QByteArray("\xc0\x0e\xc0\x0c", 4) << 14 << false << "" << 0;
    QTest::newRow("pointer cut after its first byte")
        << pad + QByteArray("\xc0", 1) << 12 << false << "" << 0;
    QTest::newRow("label running past the end") << pad + QByteArray("\x09local", 6) << 12 << false << "" << 0;
    QTest::newRow("no terminating zero") << pad + QByteArray("\x05local", 6) << 12 << false << "" << 0;
    // The top two bits of a length byte choose its kind: 00 is a plain label and 11 a pointer.
    // 0x41 starts with 01 and 0x81, in the next row, with 10, so neither may be read as a length.
    QTest::newRow("extended label type") << pad + QByteArray("\x41x\x00", 3) << 12 << false << "" << 0;
    QTest::newRow("reserved label type") << pad + QByteArray("\x81x\x00", 3) << 12 << false << "" << 0;
    QTest::newRow("offset past the end") << pad << 40 << false << "" << 0;

    // Each of the five labels has the legal maximum of 63 bytes, so only the total can fail: 5 *
    // 64 + 1 = 321 bytes.
    QByteArray longName = pad;
    for (int i = 0; i < 5; ++i)
        longName += char(63) + QByteArray(63, 'x');
    longName += '\0';
    QTest::newRow("name over 255 bytes") << longName << 12 << false << "" << 0;

    // Many short runs, each pointing to the one before: over the jump bound.
    QByteArray chain = pad + QByteArray("\x01z\x00", 3);
    int previous = 12;
    for (int i = 0; i < 40; ++i) {
        const int here = chain.size();
        // The pointers sit at 15, 17 and so on up to 93, so the offset fits in the low byte and
        // the high byte stays c0. Every jump leads strictly backwards, which leaves the number of
        // jumps as the sole reason to refuse.
        chain += QByteArray("\xc0", 1) + char(previous);
        previous = here;
    }
    QTest::newRow("more pointer jumps than allowed") << chain << previous << false << "" << 0;
}

void ChromecastCodecTest::readsNames()
{
    QFETCH(QByteArray, data);
    QFETCH(int, offset);
    QFETCH(bool, ok);
    QFETCH(QString, name);
    QFETCH(int, next);
    std::size_t after = 0;
    const auto read = mdns::readName(span(data), static_cast<std::size_t>(offset), after);
    QCOMPARE(read.has_value(), ok);
    // A refused name has no text or next offset to compare. The empty string and 0 in those rows
    // are fillers.
    if (ok) {
        QCOMPARE(QString::fromStdString(*read), name);
        QCOMPARE(int(after), next);
    }
}

void ChromecastCodecTest::dropsMalformedRecordsAndKeepsTheRest()
{
    DnsBuilder b;
    b.raw("bad-a.local", mdns::typeA, {10, 0, 0})                           // A with 3 bytes
        .raw("bad-srv._googlecast._tcp.local", mdns::typeSrv, {0, 0})       // SRV too short
        .raw("bad-txt._googlecast._tcp.local", mdns::typeTxt, {5, 'a'})     // string past rdata
        .raw("bad-ptr._googlecast._tcp.local", mdns::typePtr, {0xc0, 0xff}) // pointer forward
        .raw("other.local", mdns::typeAaaa, std::vector<std::uint8_t>(16, 1))
        .a("good.local", ipv4(10, 0, 0, 9));
    const auto m = mdns::parseMessage(b.bytes());
    QVERIFY(m);
    // Bad contents inside a record are not truncation: each record's stated length still leads to
    // the next one, so the walk reaches the end of the packet.
    QVERIFY(!m->truncated);
    QCOMPARE(m->records.size(), std::size_t(2));
    QCOMPARE(m->records[0].type, mdns::typeAaaa);
    QCOMPARE(m->records[1].name, std::string("good.local"));
    QCOMPARE(m->records[1].ipv4, ipv4(10, 0, 0, 9));
}

void ChromecastCodecTest::boundsRecordCount()
{
    // The header claims 65535 answers; the body holds many more than kept.
    QByteArray packet = header(0x8400, 0, 0xffff, 0, 0) + QByteArray("\x01x\x00", 3);
    // An A record without its name: type 1, class 1, a lifetime of 0x78 = 120 seconds, 4 bytes of
    // data and the address 10.0.0.1. The first copy follows the name "x" at offset 12, and the
    // others point back to it with c0 0c.
    const QByteArray record = QByteArray("\x00\x01\x00\x01\x00\x00\x00\x78\x00\x04\x0a\x00\x00\x01", 14);
    packet += record;
    for (int i = 1; i < 600; ++i)
        packet += QByteArray("\xc0\x0c", 2) + record;
    const auto m = mdns::parseMessage(span(packet));
    QVERIFY(m);
    // The body holds 600 records, so this works only while maxRecords is at most 600. A higher
    // limit needs a longer loop above.
    QCOMPARE(m->records.size(), mdns::maxRecords);
    QCOMPARE(m->records.back().name, std::string("x"));
}

void ChromecastCodecTest::truncatedAnswersKeepCompleteRecords()
{
    const auto full = chromecastAnswer().bytes();
    const auto whole = mdns::parseMessage(full);
    QVERIFY(whole);
    std::size_t lastCount = 0;
    // Tries each length short of the whole packet. The full length is left out since it would not
    // count as truncated.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        const auto m = mdns::parseMessage(std::span(full.data(), cut));
        // With fewer than 12 bytes there is no complete header and so no message at all. From 12
        // on, a short packet still gives a result, marked as truncated.
        if (cut < 12) {
            QVERIFY2(!m, qPrintable(QString::number(cut)));
            continue;
        }
        QVERIFY(m);
        QVERIFY2(m->truncated, qPrintable(QString::number(cut)));
        QVERIFY(m->records.size() < whole->records.size());
        // A longer prefix may never yield fewer records than a shorter one, which would mean a
        // complete record was lost.
        QVERIFY(m->records.size() >= lastCount);
        lastCount = m->records.size();
        for (std::size_t i = 0; i < m->records.size(); ++i) {
            QCOMPARE(m->records[i].name, whole->records[i].name);
            QCOMPARE(m->records[i].type, whole->records[i].type);
        }
    }
    // The last cut lacks just the final byte of the A record, so three of the four records remain.
    // This also shows the loop did not pass by finding nothing each time.
    QCOMPARE(lastCount, whole->records.size() - 1);
}

void ChromecastCodecTest::txtAttributes_data()
{
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QStringList>("expected"); // "key=value" after normalising

    QTest::newRow("key=value") << QStringList{"id=abc", "fn=Sala"} << QStringList{"id=abc", "fn=Sala"};
    QTest::newRow("keys in lower case") << QStringList{"FN=Quarto"} << QStringList{"fn=Quarto"};
    // Only the first '=' separates, giving key "x" and value "a=b".
    QTest::newRow("value keeps further '='") << QStringList{"x=a=b"} << QStringList{"x=a=b"};
    QTest::newRow("key alone has empty value") << QStringList{"flag"} << QStringList{"flag="};
    QTest::newRow("empty key skipped") << QStringList{"=oops", "", "id=1"} << QStringList{"id=1"};
    // Keys are lowered before they are compared, so "ID" counts as a repeat of "id" and its value
    // 2 is dropped.
    QTest::newRow("first of duplicates wins") << QStringList{"id=1", "ID=2"} << QStringList{"id=1"};
}

void ChromecastCodecTest::txtAttributes()
{
    QFETCH(QStringList, strings);
    QFETCH(QStringList, expected);
    std::vector<std::string> in;
    for (const QString &s : strings)
        in.push_back(s.toStdString());
    // The order of the result matters too: the first row expects id before fn, so a container
    // sorted by key would fail it.
    QStringList got;
    for (const auto &[k, v] : mdns::txtAttributes(in))
        got << QString::fromStdString(k + "=" + v);
    QCOMPARE(got, expected);
}

void ChromecastCodecTest::dnsSurvivesRandomInput()
{
    // The fixed seed makes each run produce the same packets, so a failing round can be repeated.
    QRandomGenerator rng(20260115);
    const auto valid = chromecastAnswer().bytes();
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> data;
        // Even rounds use noise of 0 to 699 bytes. Odd rounds damage a valid answer, which gets
        // past the early checks and reaches the record parsing more often than noise does.
        if (round % 2 == 0) {
            data.resize(rng.bounded(700));
            for (auto &byte : data)
                byte = static_cast<std::uint8_t>(rng.bounded(256));
            // Headers that promise plenty, so the body is actually walked.
            if (data.size() >= 12) {
                // Each of the four counts becomes 0x0040, that is 64 entries per section.
                data[4] = data[6] = data[8] = data[10] = 0;
                data[5] = data[7] = data[9] = data[11] = 0x40;
            }
        } else {
            data = valid;
            const int flips = 1 + int(rng.bounded(6));
            for (int i = 0; i < flips; ++i)
                data[rng.bounded(int(data.size()))] = static_cast<std::uint8_t>(rng.bounded(256));
            // The bound is one above the size so that the uncut packet can occur as well as the
            // empty one.
            data.resize(rng.bounded(int(data.size()) + 1));
        }
        const auto m = mdns::parseMessage(data);
        if (!m)
            continue;
        QVERIFY(m->records.size() <= mdns::maxRecords);
        for (const mdns::Record &r : m->records) {
            // A name's text is shorter than its wire form, 5 bytes against 7 for "local", so the
            // wire limit bounds the text as well.
            QVERIFY(r.name.size() <= mdns::maxNameWireLength);
            QVERIFY(r.ptrTarget.size() <= mdns::maxNameWireLength);
            QVERIFY(r.srv.target.size() <= mdns::maxNameWireLength);
        }
    }
}

void ChromecastCodecTest::encodesCastMessage()
{
    // Protocol-buffers bytes worked out by hand from the message definition:
    // field 1 varint 0, fields 2-4 strings, field 5 varint 0, field 6 string.
    const QByteArray expected = QByteArray("\x08\x00", 2)
        + "\x12\x08"
          "sender-0"
        + "\x1a\x0a"
          "receiver-0"
        + "\x22\x28"
          "urn:x-cast:com.google.cast.tp.connection"
        + QByteArray("\x28\x00", 2)
        + "\x32\x12"
          R"({"type":"CONNECT"})";
    // A tag byte is the field number times 8 plus the wire type: 0x08 is field 1 as varint, 0x32
    // is field 6 with a length. Zero values are written out too, and decode refuses a message
    // without its payload type.
    QCOMPARE(qbytes(channel::encode(connectMessage())), expected);

    const QByteArray framed = qbytes(channel::frame(connectMessage()));
    // The prefix is the body length in four bytes, high byte first, and does not count itself: 88
    // gives 00 00 00 58. Filling only the last byte works here while the body stays under 256
    // bytes.
    QCOMPARE(framed.left(4), QByteArray("\x00\x00\x00", 3) + char(expected.size()));
    QCOMPARE(framed.mid(4), expected);
}

void ChromecastCodecTest::castMessageRoundTrips_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<bool>("binary");
    QTest::newRow("short text") << 20 << false;
    // A varint carries 7 bits per byte, so one byte reaches 127, two reach 16383 and three are
    // needed for 40000.
    QTest::newRow("text needing a two-byte length") << 300 << false;
    QTest::newRow("text needing a three-byte length") << 40000 << false;
    QTest::newRow("binary") << 64 << true;
    QTest::newRow("empty text") << 0 << false;
}

void ChromecastCodecTest::castMessageRoundTrips()
{
    QFETCH(int, payloadSize);
    QFETCH(bool, binary);
    channel::CastMessage m = connectMessage();
    std::string payload;
    // The binary pattern starts with a zero byte and soon passes 0x7f (i = 4 gives 148), which
    // catches code that stops at zeros or treats the bytes as text.
    for (int i = 0; i < payloadSize; ++i)
        payload.push_back(static_cast<char>(binary ? (i * 37) & 0xff : 'a' + i % 26));
    if (binary) {
        m.payloadType = channel::PayloadType::binary;
        // The text has to go because the payload field not matching the type does not survive
        // encoding, and the comparison below would then fail.
        m.payloadUtf8.clear();
        m.payloadBinary = payload;
    } else {
        m.payloadUtf8 = payload;
    }
    const auto decoded = channel::decode(channel::encode(m));
    QVERIFY(decoded);
    QVERIFY(*decoded == m);
}

void ChromecastCodecTest::rejectsMalformedCastMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");

    const QByteArray version("\x08\x00", 2);
    // Source, destination and namespace take three bytes each, so ids.mid(3) further down drops
    // exactly the source.
    const QByteArray ids = QByteArray("\x12\x01"
                                      "a",
                                      3)
        + QByteArray("\x1a\x01"
                     "b",
                     3)
        + QByteArray("\x22\x01"
                     "c",
                     3);
    const QByteArray type("\x28\x00", 2);
    const QByteArray minimal = version + ids + type;

    QTest::newRow("minimal message") << minimal << true;
    QTest::newRow("fields in another order") << type + ids + version << true;
    // The tags are 0x40 for field 8 as varint, 0x49 for field 9 with 8 fixed bytes, 0x52 for field
    // 10 with a length and 0x5d for field 11 with 4 fixed bytes. Skipping needs the right size for
    // each, or the next tag is read from the wrong place.
    QTest::newRow("unknown fields of every wire type skipped") << minimal + QByteArray("\x40\x05", 2)
            + QByteArray("\x49", 1) + QByteArray(8, 'x') + QByteArray("\x52\x02zz", 4) + QByteArray("\x5d", 1)
            + QByteArray(4, 'y') << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("source missing") << version + ids.mid(3) + type << false;
    QTest::newRow("payload type missing") << version + ids << false;
    QTest::newRow("protocol version 1") << QByteArray("\x08\x01", 2) + ids + type << false;
    QTest::newRow("payload type 2") << version + ids + QByteArray("\x28\x02", 2) << false;
    QTest::newRow("varint of eleven bytes")
        << minimal + QByteArray("\x40", 1) + QByteArray(10, '\xff') + QByteArray("\x01", 1) << false;
    // Ten bytes is a legal length, but the first nine carry 63 bits, so the tenth may only be 0 or
    // 1. The 2 here would set bit 64.
    QTest::newRow("varint over 64 bits")
        << minimal + QByteArray("\x40", 1) + QByteArray(9, '\xff') + QByteArray("\x02", 1) << false;
    QTest::newRow("varint cut off") << minimal + QByteArray("\x40\xff", 2) << false;
    QTest::newRow("length past the end") << minimal
            + QByteArray("\x32\x05"
                         "ab",
                         4) << false;
    // The five length bytes decode to 4294967295, where adding the length to a position could wrap
    // in 32 bits and slip past an end check.
    QTest::newRow("huge length") << minimal + QByteArray("\x32\xff\xff\xff\xff\x0f", 6) << false;
    QTest::newRow("string field sent as varint") << minimal + QByteArray("\x30\x01", 2) << false;
    // 0x0a is field 1 with wire type 2. A known field must arrive with its own wire type and is
    // not skipped like an unknown one.
    QTest::newRow("version sent as string") << QByteArray("\x0a\x00", 2) + ids + type << false;
    QTest::newRow("group wire type") << minimal + QByteArray("\x43", 1) << false;
    QTest::newRow("field number zero") << minimal + QByteArray("\x00\x00", 2) << false;
    QTest::newRow("fixed64 cut off") << minimal + QByteArray("\x49\x01\x02", 3) << false;
}

void ChromecastCodecTest::rejectsMalformedCastMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QCOMPARE(channel::decode(view(bytes)).has_value(), ok);
}

void ChromecastCodecTest::framesStream_data()
{
    QTest::addColumn<int>("chunk");
    // Larger than the whole stream, whose frames take 92, 5075, 4 and 92 bytes, 5263 together.
    QTest::newRow("all at once") << 100000;
    QTest::newRow("byte by byte") << 1;
    // The first frame has 92 bytes, so the fourteenth chunk, bytes 91 to 97, carries its last byte
    // and the start of the next frame.
    QTest::newRow("odd chunks") << 7;
}

void ChromecastCodecTest::framesStream()
{
    QFETCH(int, chunk);
    channel::CastMessage big = connectMessage();
    big.payloadUtf8 = std::string(5000, 'q');
    const std::string stream = channel::frame(connectMessage()) + channel::frame(big)
        + std::string("\0\0\0\0", 4) // empty frame: not a message
        + channel::frame(connectMessage());
    channel::FrameReader reader;
    std::vector<std::string> bodies;
    for (std::size_t at = 0; at < stream.size(); at += std::size_t(chunk)) {
        reader.append(std::string_view(stream).substr(at, std::size_t(chunk)));
        std::string body;
        // One append can complete several frames, so the reader is drained until it asks for more.
        // Taking one frame per chunk would leave three behind when everything comes at once.
        for (;;) {
            const auto status = reader.next(body);
            // Must come before the push: oversized is a lasting state, so without this exit the
            // loop would add bodies forever.
            QVERIFY(status != channel::FrameReader::Status::oversized);
            if (status == channel::FrameReader::Status::needMore)
                break;
            bodies.push_back(body);
        }
    }
    QCOMPARE(bodies.size(), std::size_t(4));
    QVERIFY(*channel::decode(bodies[0]) == connectMessage());
    QVERIFY(*channel::decode(bodies[1]) == big);
    // The reader delivers a zero-length frame like any other, with an empty body. It is decode
    // that turns it down.
    QVERIFY(bodies[2].empty());
    QVERIFY(!channel::decode(bodies[2]));
    QVERIFY(*channel::decode(bodies[3]) == connectMessage());
    QCOMPARE(reader.buffered(), std::size_t(0));
}

void ChromecastCodecTest::rejectsOversizedFrames()
{
    // Exactly the limit is still a frame.
    channel::FrameReader exact;
    // The prefix 00 01 00 00 is 65536, which has to equal maxFrameSize. Changing the constant
    // means changing the prefixes in this test.
    exact.append(std::string("\x00\x01\x00\x00", 4) + std::string(channel::maxFrameSize, 'x'));
    std::string body;
    QCOMPARE(exact.next(body), channel::FrameReader::Status::frame);
    QCOMPARE(body.size(), channel::maxFrameSize);

    // One byte more breaks the stream for good, even before the body came.
    channel::FrameReader reader;
    reader.append(std::string("\x00\x01\x00\x01", 4));
    QCOMPARE(reader.next(body), channel::FrameReader::Status::oversized);
    // A valid frame arriving after the bad length must not revive the reader. Its bytes are
    // dropped as well, so a broken stream cannot pile up memory.
    reader.append(channel::frame(connectMessage()));
    QCOMPARE(reader.next(body), channel::FrameReader::Status::oversized);
    QCOMPARE(reader.buffered(), std::size_t(0));

    channel::FrameReader huge;
    // The largest length four bytes can hold. Adding the 4 bytes of the prefix in 32 bits would
    // wrap to 3 and look like a small frame.
    huge.append("\xff\xff\xff\xff");
    QCOMPARE(huge.next(body), channel::FrameReader::Status::oversized);

    // Nothing over the limit is sent either.
    channel::CastMessage tooBig = connectMessage();
    // The payload alone fills the limit, and the other fields push the body over it. The empty
    // result means there is nothing to write to the channel.
    tooBig.payloadUtf8 = std::string(channel::maxFrameSize, 'x');
    QVERIFY(channel::frame(tooBig).empty());
}

void ChromecastCodecTest::castCodecSurvivesRandomInput()
{
    QRandomGenerator rng(77);
    const std::string valid = channel::encode(connectMessage());
    for (int round = 0; round < 20000; ++round) {
        std::string data;
        if (round % 2 == 0) {
            data.resize(rng.bounded(200));
            for (char &c : data)
                c = static_cast<char>(rng.bounded(256));
        } else {
            data = valid;
            const int flips = 1 + int(rng.bounded(4));
            for (int i = 0; i < flips; ++i)
                data[rng.bounded(int(data.size()))] = static_cast<char>(rng.bounded(256));
            data.resize(rng.bounded(int(data.size()) + 1));
        }
        const auto m = channel::decode(data);
        if (m) {
            // Whatever was accepted encodes again into a message that decodes
            // the same (but for the payload field its type does not use).
            channel::CastMessage expected = *m;
            if (expected.payloadType == channel::PayloadType::string)
                expected.payloadBinary.clear();
            else
                expected.payloadUtf8.clear();
            // A second decode that fails gives an empty optional, which never equals a message, so
            // this line covers refusal as well as changed fields.
            QVERIFY(channel::decode(channel::encode(*m)) == expected);
        }

        channel::FrameReader reader;
        std::size_t at = 0;
        while (at < data.size()) {
            // At least one byte is taken each time, so the loop ends, and at most what remains, so
            // every byte is fed.
            const std::size_t n = 1 + rng.bounded(int(data.size() - at));
            reader.append(std::string_view(data).substr(at, n));
            at += n;
            std::string body;
            channel::FrameReader::Status status;
            // Stops on needMore and on oversized alike. Feeding goes on after oversized, which
            // exercises the reader in its broken state too.
            while ((status = reader.next(body)) == channel::FrameReader::Status::frame)
                QVERIFY(body.size() <= channel::maxFrameSize);
        }
        QVERIFY(reader.buffered() <= data.size());
    }
}

// Supplies a main with a core application only, so the tests run without a display. The include
// after it is needed because a class with Q_OBJECT is defined in a source file, not a header.
QTEST_GUILESS_MAIN(ChromecastCodecTest)
#include "tst_chromecast_codec.moc"
