// What Chromecast discovery makes of mDNS answers: which addresses count as a
// receiver's, which host may name a receiver's address, and how the bounded
// tables make room for receivers that still answer.
#include "support/DnsBuilder.h"

#include "platform/cast/CastAddress.h"
#include "platform/cast/chromecast/ChromecastReceiverTable.h"

#include <QRegularExpression>
#include <QTest>

using namespace telvora::cast;
using telvora::test::DnsBuilder;
using telvora::test::ipv4;

namespace {

const std::string service = "_googlecast._tcp.local";

// The same full name has to own the SRV and TXT records and be the PTR's target, because it is
// what ties the three together. instance("tv") gives "tv._googlecast._tcp.local".
std::string instance(const std::string &label)
{
    return label + "." + service;
}

// One answer as it arrived: the packet, who sent it and when.
struct Heard {
    QByteArray packet;
    QString sender;
    // Milliseconds on a clock the test makes up. Record lifetimes in the packets are in seconds,
    // so a lifetime of 120 runs out 120'000 after this value.
    qint64 atMs = 0;
};

// Parses each packet and adds it to the table in list order, with the time it carries, so no test
// has to wait for a lifetime to pass. A QVERIFY that fails here leaves only this helper: the
// failure is recorded, but the calling test goes on with the answers added so far.
void feed(ChromecastReceiverTable &table, const QList<Heard> &answers)
{
    for (const Heard &heard : answers) {
        // The span only borrows the bytes of heard.packet, which the caller's list keeps alive for
        // the whole loop.
        const auto message = mdns::parseMessage(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(heard.packet.constData()),
                                          std::size_t(heard.packet.size())));
        QVERIFY(message);
        table.add(*message, QHostAddress(heard.sender), heard.atMs);
    }
}

// "id@address:port" per receiver, in the table's order.
QStringList summary(const ChromecastReceiverTable &table)
{
    // The order is part of what tests compare. IPv6 addresses get no brackets, so the port is what
    // follows the last colon: "tv@2001:db8::9:8009".
    QStringList out;
    for (const CastDevice &d : table.devices())
        out << QStringLiteral("%1@%2:%3").arg(d.id, d.address).arg(d.port);
    return out;
}

// PTR, SRV naming `host` and TXT of receiver `label` (id = label).
DnsBuilder announce(const std::string &label, const std::string &host)
{
    // Returns the builder and not the packet, so that a caller can chain an A record before
    // datagram(). Without one the packet names a host but gives no address for it.
    DnsBuilder b;
    b.ptr(service, instance(label))
        .additionals()
        .srv(instance(label), 8009, host)
        .txt(instance(label), {"id=" + label, "fn=" + label});
    return b;
}

// A whole announcement of receiver `label` answered for by `host` at
// `address`, with the device id and name its TXT record gives.
QByteArray claim(const std::string &label, const std::string &host, std::uint32_t address,
                 const std::string &id, const std::string &name, std::uint32_t srvTtl = 120)
{
    // The label and the id are separate so that two receiver names can claim one device id. Only
    // the SRV gets srvTtl, which lets a test change how long a receiver is held without touching
    // the other records; 0 turns the packet into a goodbye.
    DnsBuilder b;
    b.ptr(service, instance(label))
        .additionals()
        .srv(instance(label), 8009, host, srvTtl)
        .txt(instance(label), {"id=" + id, "fn=" + name})
        .a(host, address);
    return b.datagram();
}

QByteArray addressOf(const std::string &host, std::uint32_t address)
{
    // Carries no receiver name at all. The table can link it to a receiver only through the host
    // named in an SRV record, which may come before or after it.
    DnsBuilder b;
    b.a(host, address);
    return b.datagram();
}

} // namespace

// Lets a list of answers be stored in a QVariant, which the data columns and QFETCH need. The
// macro has to stand outside the namespaces and before the first use.
Q_DECLARE_METATYPE(QList<Heard>)

class ChromecastReceiversTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // for each row, so both names have to change together.
    void usableDeviceAddresses_data();
    void usableDeviceAddresses();
    void addressesComeFromTheAnsweringHost_data();
    void addressesComeFromTheAnsweringHost();
    void firstHostHoldsReceiver_data();
    void firstHostHoldsReceiver();
    void makesRoomForReceiversThatAnswer();
    void makesRoomForHostAddresses();
};

void ChromecastReceiversTest::usableDeviceAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("usable");
    QTest::newRow("private IPv4") << "192.168.1.20" << true;
    QTest::newRow("other IPv4") << "10.20.30.40" << true;
    QTest::newRow("global IPv6") << "2001:db8::5" << true;
    QTest::newRow("unique local IPv6") << "fd12:3456::7" << true;
    // An IPv4 address written as IPv6 is judged by the IPv4 address inside it: this one is usable,
    // while the mapped loopback and mapped link-local rows below are not.
    QTest::newRow("IPv4 mapped into IPv6") << "::ffff:192.168.1.20" << true;
    QTest::newRow("no address") << "" << false;
    QTest::newRow("IPv4 loopback") << "127.0.0.1" << false;
    QTest::newRow("IPv4 loopback, other") << "127.4.5.6" << false;
    QTest::newRow("IPv6 loopback") << "::1" << false;
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << false;
    QTest::newRow("IPv4 unspecified") << "0.0.0.0" << false;
    QTest::newRow("IPv4 this network") << "0.1.2.3" << false;
    QTest::newRow("IPv6 unspecified") << "::" << false;
    QTest::newRow("IPv4 link-local") << "169.254.10.1" << false;
    QTest::newRow("IPv6 link-local") << "fe80::1" << false;
    QTest::newRow("mapped link-local") << "::ffff:169.254.0.9" << false;
    // This row and the next lie near the two ends of the IPv4 multicast range, whose first byte
    // runs from 224 to 239.
    QTest::newRow("IPv4 multicast") << "224.0.0.251" << false;
    QTest::newRow("IPv4 multicast, high") << "239.255.255.250" << false;
    QTest::newRow("IPv6 multicast") << "ff02::fb" << false;
    QTest::newRow("broadcast") << "255.255.255.255" << false;
}

void ChromecastReceiversTest::usableDeviceAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, usable);
    QCOMPARE(isUsableDeviceAddress(QHostAddress(address)), usable);
}

void ChromecastReceiversTest::addressesComeFromTheAnsweringHost_data()
{
    QTest::addColumn<QList<Heard>>("answers");
    QTest::addColumn<QStringList>("expected");

    const QString tv = QStringLiteral("10.0.0.9");
    const QString stranger = QStringLiteral("10.0.0.66");
    const QByteArray full = announce("tv", "tv.local").a("tv.local", ipv4(10, 0, 0, 20)).datagram();
    const QByteArray bare = announce("tv", "tv.local").datagram();

    QTest::newRow("A record from the host that sent the SRV")
        << QList<Heard>{{full, tv}} << QStringList{"tv@10.0.0.20:8009"};
    // The address arrives before anything refers to tv.local, so the table has to keep it, with
    // its sender, until the SRV comes.
    QTest::newRow("A record from the same host, before the SRV")
        << QList<Heard>{{addressOf("tv.local", ipv4(10, 0, 0, 20)), tv}, {bare, tv}}
        << QStringList{"tv@10.0.0.20:8009"};
    // The host name is in capitals here and in small letters in the SRV. DNS names compare without
    // regard to case, so both are the same host.
    QTest::newRow("A record from the same host, after the SRV")
        << QList<Heard>{{bare, tv}, {addressOf("TV.LOCAL", ipv4(10, 0, 0, 20)), tv}}
        << QStringList{"tv@10.0.0.20:8009"};
    QTest::newRow("A record from another host is ignored, before the SRV")
        << QList<Heard>{{addressOf("tv.local", ipv4(10, 6, 6, 6)), stranger}, {bare, tv}}
        << QStringList{"tv@10.0.0.9:8009"};
    QTest::newRow("A record from another host is ignored, after the SRV")
        << QList<Heard>{{full, tv}, {addressOf("tv.local", ipv4(10, 6, 6, 6)), stranger}}
        << QStringList{"tv@10.0.0.20:8009"};
    QTest::newRow("another host's PTR and TXT do not move a receiver")
        << QList<Heard>{{bare, tv}, {DnsBuilder().ptr(service, instance("tv")).datagram(), stranger}}
        << QStringList{"tv@10.0.0.9:8009"};
    // With no SRV and no TXT, the id comes from the label of the receiver name, the port is 8009
    // and the address is the sender's.
    QTest::newRow("without SRV: the sender of the latest record")
        << QList<Heard>{{DnsBuilder().ptr(service, instance("tv")).datagram(), tv}}
        << QStringList{"tv@10.0.0.9:8009"};
    // The sender is listed in its plain IPv4 form, so one host does not show up under two
    // spellings.
    QTest::newRow("IPv4 sender written as IPv6")
        << QList<Heard>{{bare, QStringLiteral("::ffff:10.0.0.9")}} << QStringList{"tv@10.0.0.9:8009"};
    QTest::newRow("global IPv6 sender")
        << QList<Heard>{{bare, QStringLiteral("2001:db8::9")}} << QStringList{"tv@2001:db8::9:8009"};

    // Addresses that name no receiver: the A record is dropped and the
    // answering host stands in; an unusable answering host lists nothing.
    const QList<std::pair<const char *, std::uint32_t>> badRecords = {
        {"loopback", ipv4(127, 0, 0, 1)},        {"unspecified", ipv4(0, 0, 0, 0)},
        {"link-local", ipv4(169, 254, 3, 4)},    {"multicast", ipv4(224, 0, 0, 251)},
        {"broadcast", ipv4(255, 255, 255, 255)},
    };
    for (const auto &[what, address] : badRecords) {
        QTest::addRow("%s A record ignored", what)
            << QList<Heard>{{announce("tv", "tv.local").a("tv.local", address).datagram(), tv}}
            << QStringList{"tv@10.0.0.9:8009"};
    }
    for (const char *sender :
         {"127.0.0.1", "::1", "::ffff:127.0.0.1", "169.254.3.4", "fe80::1", "0.0.0.0", "::", "ff02::fb"}) {
        // The packet has no A record, so the sender is the only candidate address. When that is
        // unusable too, nothing is left to list.
        QTest::addRow("sender %s without an A record is not listed", sender)
            << QList<Heard>{{bare, QString::fromLatin1(sender)}} << QStringList{};
    }
    // A loopback sender may still answer for a receiver. Its address is refused only as the
    // receiver's own, and here the A record supplies a usable one.
    QTest::newRow("local responder naming a usable address")
        << QList<Heard>{{full, QStringLiteral("127.0.0.1")}} << QStringList{"tv@10.0.0.20:8009"};
    // The PTR and the sender are those of the row without SRV, which lists one receiver. Only the
    // builder's argument differs, and the packet must leave the table empty.
    QTest::newRow("queries teach nothing")
        << QList<Heard>{{DnsBuilder(0x0000).ptr(service, instance("tv")).datagram(), tv}} << QStringList{};
}

void ChromecastReceiversTest::addressesComeFromTheAnsweringHost()
{
    QFETCH(QList<Heard>, answers);
    QFETCH(QStringList, expected);
    // A new table for each row, so no answer carries over. The list is read once, after the last
    // answer, unlike in firstHostHoldsReceiver().
    ChromecastReceiverTable table;
    feed(table, answers);
    QCOMPARE(summary(table), expected);
}

void ChromecastReceiversTest::firstHostHoldsReceiver_data()
{
    QTest::addColumn<QList<Heard>>("answers");
    QTest::addColumn<QStringList>("expected"); // "id(name)@address:port"
    // The prefix selects the message type and is cut off before matching. The rest is a regular
    // expression, which is why the dots of addresses are escaped.
    QTest::addColumn<QStringList>("logs"); // the lines expected: "warning: <pattern>" or "info: <pattern>"

    const QString tv = QStringLiteral("10.0.0.9");
    const QString stranger = QStringLiteral("10.0.0.66");
    const QByteArray real = claim("tv", "tv.local", ipv4(10, 0, 0, 20), "tv", "Sala");
    const QByteArray spoof = claim("tv", "evil.local", ipv4(10, 6, 6, 6), "tv", "Sala");
    const QStringList stays{"tv(Sala)@10.0.0.20:8009"};
    const QStringList moved{"tv(Sala)@10.6.6.6:8009"};
    const QString ignored = QStringLiteral("warning: ")
        + QStringLiteral("receiver tv described by 10\\.0\\.0\\.66 while 10\\.0\\.0\\.9 still answers");
    const QString takenOver = QStringLiteral("info: ")
        + QStringLiteral("receiver tv now answered for by 10\\.0\\.0\\.66 instead of 10\\.0\\.0\\.9");

    QTest::newRow("another host's SRV does not move a receiver that answers")
        << QList<Heard>{{real, tv, 0}, {spoof, stranger, 1000}} << stays << QStringList{ignored};
    // The sender decides, not the host name: the stranger gives an address for tv.local itself and
    // is still refused.
    QTest::newRow("nor when it names the receiver's own host name")
        << QList<Heard>{{real, tv, 0},
                        {claim("tv", "tv.local", ipv4(10, 6, 6, 6), "tv", "Sala"), stranger, 1000}}
        << stays << QStringList{ignored};
    QTest::newRow("another host's TXT does not rename it")
        << QList<Heard>{{real, tv, 0},
                        {DnsBuilder().txt(instance("tv"), {"id=tv", "fn=Invasor"}).datagram(), stranger,
                         1000}}
        << stays << QStringList{ignored};
    // The answer at 100'000 moves the end of the hold from 120'000 to 220'000, so the claim at
    // 150'000 is still too early.
    QTest::newRow("the holder's answers renew its hold")
        << QList<Heard>{{real, tv, 0}, {real, tv, 100'000}, {spoof, stranger, 150'000}} << stays
        << QStringList{ignored};
    // 4500 s is 4'500'000 ms, so the record is still alive at 4'000'000. A hold of fixed length
    // would have to be longer than that to pass.
    QTest::newRow("a longer record lifetime holds longer")
        << QList<Heard>{{claim("tv", "tv.local", ipv4(10, 0, 0, 20), "tv", "Sala", 4500), tv, 0},
                        {spoof, stranger, 4'000'000}}
        << stays << QStringList{ignored};
    // Pins the exact limit of a 120 s record: at 119'999 the claim is refused with a warning, at
    // 120'000 it is accepted with an info line.
    QTest::newRow("the hold ends with the record's lifetime")
        << QList<Heard>{{real, tv, 0}, {spoof, stranger, 119'999}, {spoof, stranger, 120'000}} << moved
        << QStringList{ignored, takenOver};
    // A lifetime of 0 from the holder gives the receiver up. The claim heard in the same
    // millisecond wins, and no warning is expected before it.
    QTest::newRow("a goodbye ends the hold at once")
        << QList<Heard>{{real, tv, 0},
                        {claim("tv", "tv.local", ipv4(10, 0, 0, 20), "tv", "Sala", 0), tv, 1000},
                        {spoof, stranger, 1000}}
        << moved << QStringList{takenOver};
    // The stranger's id "sala" and name "Invasor" must not stick to the receiver. With no TXT from
    // its own host, both id and name fall back to the label, hence "tv(tv)".
    QTest::newRow("a TXT from another host before the SRV is dropped") << QList<Heard>{
        {DnsBuilder().txt(instance("tv"), {"id=sala", "fn=Invasor"}).datagram(), stranger, 0},
        {DnsBuilder().srv(instance("tv"), 8009, "tv.local").a("tv.local", ipv4(10, 0, 0, 20)).datagram(), tv,
         1000}} << QStringList{"tv(tv)@10.0.0.20:8009"} << QStringList{};

    // Another receiver name that claims the same device id.
    const QByteArray twin = claim("tv-2", "evil.local", ipv4(10, 6, 6, 6), "tv", "Falsa");
    // No log line is expected: the twin is a receiver name of its own, so nobody else's record is
    // contested. It is only left out of the list while the first holder of the id lives.
    QTest::newRow("a second receiver with the same id is not listed while the first answers")
        << QList<Heard>{{real, tv, 0}, {twin, stranger, 1000}} << stays << QStringList{};
    // At 121'000 the first record, good until 120'000, is gone. The id stays "tv" while name and
    // address change, and the info line reports the new address.
    QTest::newRow("it is listed once the first one's record expired")
        << QList<Heard>{{real, tv, 0}, {twin, stranger, 121'000}} << QStringList{"tv(Falsa)@10.6.6.6:8009"}
        << QStringList{
               QStringLiteral("info: receiver tv now at 10\\.6\\.6\\.6 .* instead of 10\\.0\\.0\\.20")};
    QTest::newRow("different ids are both listed")
        << QList<Heard>{{real, tv, 0},
                        {claim("quarto", "q.local", ipv4(10, 0, 0, 30), "quarto", "Quarto"), stranger, 1000}}
        << QStringList{"tv(Sala)@10.0.0.20:8009", "quarto(Quarto)@10.0.0.30:8009"} << QStringList{};
}

// The host that first answers for a receiver keeps it while its record lives:
// no other host on the network can move the receiver to an address of its own.
void ChromecastReceiversTest::firstHostHoldsReceiver()
{
    QFETCH(QList<Heard>, answers);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, logs);

    bool warns = false;
    for (const QString &line : std::as_const(logs)) {
        const bool warning = line.startsWith(QLatin1String("warning: "));
        // A row that expects a warning cannot also fail on warnings in general, so the flag
        // decides about failOnWarning() below.
        warns = warns || warning;
        // Qt Test fails the test if an announced message never comes, so this both silences the
        // line and demands it. The pattern starts after the first space: "warning: receiver tv"
        // leaves "receiver tv".
        QTest::ignoreMessage(warning ? QtWarningMsg : QtInfoMsg,
                             QRegularExpression(line.mid(line.indexOf(QLatin1Char(' ')) + 1)));
    }
    // The pattern matches any text, so a row without an expected warning fails on the first one.
    // Unexpected info lines are not caught.
    if (!warns)
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    ChromecastReceiverTable table;
    QStringList shown;
    // Listed after every answer, as discovery does.
    for (const Heard &heard : std::as_const(answers)) {
        feed(table, {heard});
        // Only the listing after the last answer is compared. The earlier calls to devices()
        // matter because the table is read between answers, with the first receiver already shown.
        shown.clear();
        for (const CastDevice &d : table.devices())
            shown << QStringLiteral("%1(%2)@%3:%4").arg(d.id, d.name, d.address).arg(d.port);
    }
    QCOMPARE(shown, expected);
}

void ChromecastReceiversTest::makesRoomForReceiversThatAnswer()
{
    const QString host = QStringLiteral("10.0.0.9");
    ChromecastReceiverTable table;
    QList<Heard> fill;
    // Every entry is heard at time 0 from one host, so age alone cannot tell them apart. The test
    // needs room for at least cc-0, cc-1 and cc-2.
    for (int i = 0; i < ChromecastReceiverTable::maxInstances; ++i)
        fill << Heard{announce("cc-" + std::to_string(i), "h.local").datagram(), host, 0};
    feed(table, fill);
    QCOMPARE(table.instanceCount(), ChromecastReceiverTable::maxInstances);

    // cc-0 answers again; cc-1 is now the one silent for longest.
    feed(table,
         {{DnsBuilder().ptr(service, instance("cc-0")).datagram(), host, 1000},
          {announce("new-1", "h.local").datagram(), host, 2000}});
    QStringList ids;
    for (const CastDevice &d : table.devices())
        ids << d.id;
    QCOMPARE(ids.size(), ChromecastReceiverTable::maxInstances);
    // The order is that of discovery, not of the latest answer: cc-0 was renewed at 1000 and still
    // stands first, and cc-2 moves up into the place of cc-1.
    QCOMPARE(ids.first(), QStringLiteral("cc-0"));
    QVERIFY(!ids.contains(QStringLiteral("cc-1")));
    QCOMPARE(ids.at(1), QStringLiteral("cc-2"));
    QCOMPARE(ids.last(), QStringLiteral("new-1"));

    // Among entries heard at the same time, the earliest found goes first.
    feed(table, {{announce("new-2", "h.local").datagram(), host, 2000}});
    ids.clear();
    for (const CastDevice &d : table.devices())
        ids << d.id;
    QVERIFY(!ids.contains(QStringLiteral("cc-2")));
    QCOMPARE(ids.last(), QStringLiteral("new-2"));

    table.clear();
    QCOMPARE(table.instanceCount(), 0);
    QVERIFY(table.devices().isEmpty());
}

void ChromecastReceiversTest::makesRoomForHostAddresses()
{
    const QString tv = QStringLiteral("10.0.0.9");
    ChromecastReceiverTable table;
    DnsBuilder flood;
    // The names differ and the address does not, so the table has to fill up by host name. All
    // come from the receiver's own host, so the sender check does not filter them out.
    for (int i = 0; i < ChromecastReceiverTable::maxHosts; ++i)
        flood.a("h" + std::to_string(i) + ".local", ipv4(10, 1, 0, 1));
    feed(table, {{flood.datagram(), tv, 0}});

    // The table is full of stale addresses; the receiver's own still counts.
    feed(table, {{announce("tv", "tv.local").a("tv.local", ipv4(10, 0, 0, 20)).datagram(), tv, 1000}});
    QCOMPARE(summary(table), QStringList{"tv@10.0.0.20:8009"});
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(ChromecastReceiversTest)
#include "tst_chromecast_receivers.moc"
