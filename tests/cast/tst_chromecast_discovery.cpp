// Chromecast discovery against a fake mDNS responder. The whole test process
// moves into a private network namespace first (only a loopback interface,
// made multicast-capable, with two more addresses the responder answers
// from), so no query ever reaches a real network; where the kernel allows no
// namespace every test is skipped. The scan over it (PlayerCastService) is
// here too, for the failures only a real socket shows.
#include "support/DnsBuilder.h"

#include "platform/cast/chromecast/ChromecastDiscoveryProvider.h"
#include "platform/cast/CastLibraryService.h"
#include "platform/cast/chromecast/MdnsMessage.h"
#include "service/cast/PlayerCastService.h"
#include "support/FakeClock.h"
#include "support/TaskRunner.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace telvora::cast;
using telvora::test::DnsBuilder;
using telvora::test::FakeClock;
using telvora::test::ipv4;

// Registers the type for QVariant, which carries lists of it in the `expected` column and in the
// recorded devicesChanged arguments.
Q_DECLARE_METATYPE(telvora::cast::CastDevice)

namespace {

// The text stays in the stream's buffer until flush(), so a refusal by the kernel shows there; a
// path that did not open gives false as well.
bool writeFile(const char *path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// Moves this (still single-threaded) process into a new network namespace
// and brings its loopback up with multicast and a multicast route. Returns
// an empty text on success, else why it could not.
std::string enterPrivateNetwork()
{
    // Works directly only with administrator rights; the branch below is the way in for an
    // ordinary user.
    if (::unshare(CLONE_NEWNET) != 0) {
        // Kept now because the second unshare() overwrites errno, and the message reports both
        // reasons.
        const int rootError = errno;
        // Without root, a user namespace of our own may grant the right.
        const uid_t uid = ::getuid();
        // Both ids are read before the unshare: inside a user namespace without a map, getuid()
        // and getgid() return the overflow id, which would be useless in the map lines.
        const gid_t gid = ::getgid();
        // With both flags in one call the user namespace is created first and owns the network
        // one, which gives this process the right to configure interfaces there.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return std::string("no private network namespace (") + std::strerror(rootError) + ", "
                + std::strerror(errno) + ")";
        // An unprivileged process must give up setgroups before the kernel accepts its gid_map, so
        // this write comes first.
        writeFile("/proc/self/setgroups", "deny");
        // The fields are first id inside, first id outside, and count: for uid 1000 the line is "0
        // 1000 1", making that user root in the namespace and mapping nobody else.
        writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // Nothing is sent on this socket; it is the handle the interface and route ioctls need. It has
    // to be opened after the unshare, since a socket belongs to the namespace it was created in.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return std::string("no socket: ") + std::strerror(errno);
    ifreq ifr{};
    // Copying at most IFNAMSIZ - 1 characters into the zeroed struct keeps the name terminated.
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so that setting them below adds two bits and keeps the
    // rest.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    if (!ok) {
        // Turned into text before close(), which may change errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        return "cannot bring up the namespace's loopback: " + why;
    }
    // Addresses a receiver may have: answers from loopback name no receiver.
    for (const auto &[label, address] : {std::pair{"lo:1", 0x0a630002u}, std::pair{"lo:2", 0x0a630003u}}) {
        ifreq alias{};
        std::strncpy(alias.ifr_name, label, IFNAMSIZ - 1);
        auto *in = reinterpret_cast<sockaddr_in *>(&alias.ifr_addr);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(address);
        if (::ioctl(fd, SIOCSIFADDR, &alias) != 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            return "cannot add an address to the namespace's loopback: " + why;
        }
        // Address and netmask share one union in ifreq, so `in` now fills the mask. All ones (/32)
        // limits the entry to this single address, where a 10.x address would otherwise get the /8
        // of its old class.
        in->sin_addr.s_addr = htonl(0xffffffffu);
        ::ioctl(fd, SIOCSIFNETMASK, &alias);
    }
    rtentry route{};
    auto *dst = reinterpret_cast<sockaddr_in *>(&route.rt_dst);
    dst->sin_family = AF_INET;
    dst->sin_addr.s_addr = htonl(0xe0000000);
    auto *mask = reinterpret_cast<sockaddr_in *>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xf0000000);
    route.rt_flags = RTF_UP;
    // rt_dev is a non-const char pointer, hence a writable array and no literal.
    char dev[] = "lo";
    route.rt_dev = dev;
    ::ioctl(fd, SIOCADDRT, &route); // only needed for sends without an interface
    ::close(fd);
    return {};
}

// Empty means isolated. main() stores the result of enterPrivateNetwork() here, initTestCase() may
// still add a reason, and init() skips on a non-empty text. It starts non-empty so that nothing
// runs unless isolation really succeeded.
std::string g_isolationFailure = "not attempted";

// Gives an invalid interface when there is no loopback; initTestCase() rules that out before a
// test can rely on it.
QNetworkInterface loopback()
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags() & QNetworkInterface::IsLoopBack)
            return iface;
    }
    return {};
}

// The addresses answers come from (on the namespace's loopback).
const QString kReceiverHost = QStringLiteral("10.99.0.2");
// Plays a stranger: an address other than the one that announced the receiver.
const QString kOtherHost = QStringLiteral("10.99.0.3");
// A query for this name is no Chromecast query: the responder only counts it.
const char kProbeName[] = "_probe._tcp.local";

// Answers PTR queries for the Chromecast service with the datagrams it was
// given, each from its own address (kReceiverHost unless `senders` says
// otherwise): to the group like a real responder, or straight to the asker
// when the query asks for a unicast answer or comes from another port.
class FakeResponder : public QObject
{
public:
    FakeResponder(QHostAddress group, quint16 port)
        : m_group(std::move(group))
        , m_port(port)
    {
        connect(&m_socket, &QUdpSocket::readyRead, this, &FakeResponder::read);
    }

    // With `sharePort` the provider can bind the same port beside the responder. Without it the
    // port is held exclusively, which forces the provider onto another port and into asking for
    // unicast answers.
    bool open(bool sharePort)
    {
        const auto mode = sharePort ? QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint
                                    : QUdpSocket::DontShareAddress;
        // Bound as plain IPv4 because the group is IPv4, and bound first because Qt sets the
        // multicast interface and joins groups only on a bound socket.
        if (!m_socket.bind(QHostAddress::AnyIPv4, m_port, mode))
            return false;
        const QNetworkInterface lo = loopback();
        m_socket.setMulticastInterface(lo);
        m_socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        return m_socket.joinMulticastGroup(m_group, lo);
    }

    // Sends a probe query to the group and waits until it came back here:
    // whatever reached the group before it has been counted by then.
    bool sync()
    {
        // Compared against the count before sending, so that sync() can be called repeatedly in
        // one test.
        const int before = probes;
        const std::vector<std::uint8_t> query = mdns::buildQuery(kProbeName, mdns::typePtr, false);
        QUdpSocket probe;
        // The bind is needed before setMulticastInterface(); port 0 lets the system choose a free
        // one, away from the port under test.
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        probe.setMulticastInterface(loopback());
        probe.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        // The probe joins the same receive queue as the provider's queries and read() empties that
        // queue in order, so a query sent earlier is counted before the probe is.
        probe.writeDatagram(reinterpret_cast<const char *>(query.data()), qint64(query.size()), m_group,
                            m_port);
        // Spins the event loop, without which read() would not run. False means the probe did not
        // come back within 5 s of real time.
        return QTest::qWaitFor([&] { return probes > before; }, 5000);
    }

    QList<QByteArray> answers;
    QStringList senders; // per answer; empty or missing: kReceiverHost
    // Counts Chromecast queries only; probes are kept apart so that sync() does not disturb the
    // numbers the tests compare.
    int queries = 0;
    int probes = 0;
    // One entry per counted query, in step with askerPorts.
    QList<bool> unicastAsked;
    QList<quint16> askerPorts;

private:
    // Returns the socket for one sender address, creating it at first use and keeping it for later
    // answers. Binding to the address is what makes the provider see the datagram as coming from
    // that host.
    QUdpSocket *from(const QString &address)
    {
        // operator[] inserts a null pointer for a new address; the reference lets the code below
        // fill that entry in place. Nothing else is inserted meanwhile, so the reference stays
        // valid.
        QUdpSocket *&socket = m_out[address];
        if (!socket) {
            socket = new QUdpSocket(this);
            socket->bind(QHostAddress(address), 0);
            socket->setMulticastInterface(loopback());
            // Provider and responder live on the same machine, so datagrams sent to the group have
            // to be delivered locally too.
            socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        }
        return socket;
    }

    void read()
    {
        // Drains the queue completely: QUdpSocket does not signal readyRead again while datagrams
        // from the previous signal are still unread.
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket.receiveDatagram();
            const QByteArray &bytes = d.data();
            const auto m = mdns::parseMessage(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())));
            // The responder is a member of the group and hears its own multicast answers. Dropping
            // responses here keeps it from treating them as questions.
            if (!m || m->isResponse() || m->questions.empty())
                continue;
            // Looks at the first question alone, which is enough for queries that carry one name.
            const mdns::Question &q = m->questions.front();
            if (q.type == mdns::typePtr && mdns::sameName(q.name, kProbeName)) {
                ++probes;
                continue;
            }
            if (q.type != mdns::typePtr || !mdns::sameName(q.name, "_googlecast._tcp.local"))
                continue;
            ++queries;
            unicastAsked << q.unicastResponse;
            askerPorts << quint16(d.senderPort());
            // Example with m_port 25353: a query from port 25353 without the unicast bit is
            // answered to the group; one from port 40001, or one with the bit set, is answered
            // straight to that sender.
            const bool direct = q.unicastResponse || d.senderPort() != m_port;
            // Sent in list order. Several tests put a marker datagram last and conclude from its
            // effect that the earlier ones were read.
            for (qsizetype i = 0; i < answers.size(); ++i) {
                // value() gives an empty string past the end of the list, so a short or empty
                // `senders` falls back to kReceiverHost.
                const QString sender = senders.value(i);
                QUdpSocket *out = from(sender.isEmpty() ? kReceiverHost : sender);
                if (direct)
                    out->writeDatagram(answers.at(i), d.senderAddress(), quint16(d.senderPort()));
                else
                    out->writeDatagram(answers.at(i), m_group, m_port);
            }
        }
    }

    QUdpSocket m_socket;
    // Keyed by address text; the sockets are children of the responder and are destroyed with it.
    QHash<QString, QUdpSocket *> m_out;
    QHostAddress m_group;
    quint16 m_port;
};

const std::string service = "_googlecast._tcp.local";

// Full instance name: "Chromecast-a1" becomes "Chromecast-a1._googlecast._tcp.local".
std::string instance(const std::string &label)
{
    return label + "." + service;
}

// Builds a device as the provider is expected to report it. Host and model are entered only when
// given: describe() prints each metadata entry, so an empty one would make the texts differ.
CastDevice device(const QString &id, const QString &name, const QString &address, quint16 port,
                  const QString &instanceLabel, const QString &host = {}, const QString &model = {})
{
    CastDevice d;
    d.id = id;
    d.name = name;
    d.protocol = CastProtocol::chromecast;
    d.address = address;
    d.port = port;
    d.metadata.insert(QStringLiteral("instanceName"), instanceLabel + "._googlecast._tcp.local");
    if (!host.isEmpty())
        d.metadata.insert(QStringLiteral("host"), host);
    if (!model.isEmpty())
        d.metadata.insert(QStringLiteral("model"), model);
    return d;
}

QString describe(const QList<CastDevice> &devices)
{
    QStringList out;
    for (const CastDevice &d : devices) {
        QStringList meta;
        for (auto it = d.metadata.cbegin(); it != d.metadata.cend(); ++it)
            meta << it.key() + QLatin1Char('=') + it.value().toString();
        out << QStringLiteral("%1|%2|%3:%4|%5")
                   .arg(d.id, d.name, d.address)
                   .arg(d.port)
                   .arg(meta.join(QLatin1Char(',')));
    }
    return out.join(QStringLiteral("; "));
}

// A provider that fails inside start() (as SSDP does without a network) or
// runs and finds nothing.
class StartProvider final : public DiscoveryProvider
{
public:
    explicit StartProvider(bool fails)
        : m_fails(fails)
    {
    }
    void start() override
    {
        // Set before the signal, so a slot called from failed() already sees this provider as not
        // running. The signal is emitted synchronously, unlike the Chromecast provider's, which
        // comes after start() has returned.
        running = !m_fails;
        if (m_fails)
            Q_EMIT failed(QStringLiteral("sem rede"));
    }
    void stop() override { running = false; }

    // Public so that the scan test can check that the end of a scan stopped this provider.
    bool running = false;

private:
    bool m_fails;
};

// Replaces group and port and keeps the other defaults, among them the pauses between queries. The
// tests here use a different port each, so a late datagram from one cannot reach the next.
ChromecastDiscoveryProvider::Options optionsAt(const char *group, quint16 port)
{
    ChromecastDiscoveryProvider::Options o = ChromecastDiscoveryProvider::defaultOptions();
    o.group = QHostAddress(QString::fromLatin1(group));
    o.port = port;
    return o;
}

} // namespace

// Qt Test runs initTestCase() once, then each test slot in declaration order, with init() before
// each run and once per data row. A slot ending in _data fills the rows for the test of the same
// name.
class ChromecastDiscoveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void findsReceivers_data();
    void findsReceivers();
    void repeatsQueriesWithGrowingPauses();
    void fallsBackToUnicastAnswersWhenThePortIsHeld();
    void stopsAndStartsAgain();
    void keepsABoundedNumberOfReceivers();
    void readsBurstsOfAnswers();
    void failsWhenNoQueryCanBeSent();
    void scanEndsAtOnceOnlyWhenEveryProviderFailsAtStart_data();
    void scanEndsAtOnceOnlyWhenEveryProviderFailsAtStart();
};

// Checks the namespace main() entered and records a reason instead of failing, so that an unusable
// environment leads to skipped tests.
void ChromecastDiscoveryTest::initTestCase()
{
    if (!g_isolationFailure.empty())
        return;
    // Never let discovery run next to a real network interface.
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        // Interfaces that are down are tolerated: some kernels create idle tunnel devices in each
        // new namespace.
        if (!(iface.flags() & QNetworkInterface::IsLoopBack) && (iface.flags() & QNetworkInterface::IsUp)) {
            g_isolationFailure = "namespace unexpectedly has interface " + iface.name().toStdString();
            return;
        }
    }
    // Without the multicast flag, joining a group on the loopback could not work and the tests
    // would only run into their timeouts.
    const QNetworkInterface lo = loopback();
    if (!lo.isValid() || !(lo.flags() & QNetworkInterface::CanMulticast))
        g_isolationFailure = "loopback without multicast in the namespace";
}

// QSKIP inside init() skips the test about to run, so no test body needs its own check.
void ChromecastDiscoveryTest::init()
{
    if (!g_isolationFailure.empty())
        QSKIP(qPrintable(QStringLiteral("discovery tests need a private network namespace: %1")
                             .arg(QString::fromStdString(g_isolationFailure))));
}

// Each row lists the datagrams to answer with, their senders, and the exact device list that must
// result. The records point to 10.20.30.x while the datagrams come from 10.99.0.x, so the expected
// address tells whether an A record or the sender was used.
void ChromecastDiscoveryTest::findsReceivers_data()
{
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<QStringList>("senders"); // per packet; empty: the receiver's own address
    QTest::addColumn<QList<CastDevice>>("expected");

    const std::string sala = instance("Chromecast-a1");
    // What fullAnswer must yield: id from "id=", name from "fn=", model from "md=", port 8010 and
    // host from SRV, address from A. The "ve=" entry leaves no trace in the device.
    const CastDevice salaFull = device("a1b2c3", "Sala", "10.20.30.40", 8010, "Chromecast-a1",
                                       "a1-host.local", "Chromecast");
    const auto fullAnswer = [&] {
        DnsBuilder b;
        b.ptr(service, sala)
            .additionals()
            .srv(sala, 8010, "a1-host.local")
            .txt(sala, {"id=a1b2c3", "md=Chromecast", "fn=Sala", "ve=05"})
            .a("a1-host.local", ipv4(10, 20, 30, 40));
        return b.datagram();
    };

    QTest::newRow("one answer with PTR, SRV, TXT and A")
        << QList<QByteArray>{fullAnswer()} << QStringList{} << QList<CastDevice>{salaFull};

    {
        // With neither "id=" nor "fn=", the label "Chromecast-a1" serves as both id and name. No
        // "md=" means no model entry.
        DnsBuilder b;
        b.ptr(service, sala)
            .srv(sala, 8009, "a1-host.local")
            .txt(sala, {"ve=05"})
            .a("a1-host.local", ipv4(10, 20, 30, 40));
        QTest::newRow("TXT without id and fn: the instance name stands in")
            << QList<QByteArray>{b.datagram()} << QStringList{}
            << QList<CastDevice>{device("Chromecast-a1", "Chromecast-a1", "10.20.30.40", 8009,
                                        "Chromecast-a1", "a1-host.local")};
    }
    {
        DnsBuilder b;
        b.ptr(service, sala).srv(sala, 8010, "a1-host.local").txt(sala, {"id=a1b2c3", "fn=Sala"});
        QTest::newRow("no A record: the answer's sender address")
            << QList<QByteArray>{b.datagram()} << QStringList{}
            << QList<CastDevice>{
                   device("a1b2c3", "Sala", "10.99.0.2", 8010, "Chromecast-a1", "a1-host.local")};
    }
    {
        // Without SRV there is no host name either, so the expected device has no host entry.
        DnsBuilder b;
        b.ptr(service, sala).txt(sala, {"id=a1b2c3", "fn=Sala"});
        QTest::newRow("no SRV record: port 8009")
            << QList<QByteArray>{b.datagram()} << QStringList{}
            << QList<CastDevice>{device("a1b2c3", "Sala", "10.99.0.2", 8009, "Chromecast-a1")};
    }
    {
        // The three datagrams must be merged by name: PTR and TXT through the instance, the A
        // record through the host named in SRV. None of them is enough alone for salaFull.
        DnsBuilder p1, p2, p3;
        p1.ptr(service, sala);
        p2.srv(sala, 8010, "a1-host.local").txt(sala, {"id=a1b2c3", "md=Chromecast", "fn=Sala"});
        p3.a("a1-host.local", ipv4(10, 20, 30, 40));
        QTest::newRow("records spread over three packets")
            << QList<QByteArray>{p1.datagram(), p2.datagram(), p3.datagram()} << QStringList{}
            << QList<CastDevice>{salaFull};
    }
    {
        // The address and the TXT come before anything has asked for them, so the provider must
        // remember records it cannot place yet. The hosts differ in case and must still match,
        // while the reported host keeps the spelling of the SRV record.
        DnsBuilder p1, p2;
        p1.a("a1-host.local", ipv4(10, 20, 30, 40)).txt(sala, {"id=a1b2c3", "md=Chromecast", "fn=Sala"});
        p2.srv(sala, 8010, "A1-HOST.local").ptr(service, sala);
        CastDevice expected = salaFull;
        expected.metadata.insert(QStringLiteral("host"), QStringLiteral("A1-HOST.local"));
        QTest::newRow("address known before the SRV naming its host (names ignore case)")
            << QList<QByteArray>{p1.datagram(), p2.datagram()} << QStringList{}
            << QList<CastDevice>{expected};
    }
    {
        // Each SRV and TXT must go to its own instance, and the devices are expected in the order
        // of the PTR records.
        const std::string quarto = instance("Google-Nest-Hub-b2");
        DnsBuilder b;
        b.ptr(service, sala)
            .ptr(service, quarto)
            .additionals()
            .srv(sala, 8010, "a1-host.local")
            .txt(sala, {"id=a1b2c3", "md=Chromecast", "fn=Sala"})
            .a("a1-host.local", ipv4(10, 20, 30, 40))
            .srv(quarto, 8009, "b2-host.local")
            .txt(quarto, {"id=b2", "md=Google Nest Hub", "fn=Quarto"})
            .a("b2-host.local", ipv4(10, 20, 30, 41));
        QTest::newRow("two receivers in one answer")
            << QList<QByteArray>{b.datagram()} << QStringList{}
            << QList<CastDevice>{salaFull,
                                 device("b2", "Quarto", "10.20.30.41", 8009, "Google-Nest-Hub-b2",
                                        "b2-host.local", "Google Nest Hub")};
    }
    {
        // The complete answer comes second, which proves that the foreign one was read and
        // produced no device.
        DnsBuilder other;
        other.ptr("_airplay._tcp.local", "TV._airplay._tcp.local")
            .srv("TV._airplay._tcp.local", 7000, "tv.local")
            .txt("TV._airplay._tcp.local", {"id=tv"})
            .ptr(service, service) // names the service itself, not an instance
            .a("tv.local", ipv4(10, 0, 0, 1));
        QTest::newRow("other services are ignored") << QList<QByteArray>{other.datagram(), fullAnswer()}
                                                    << QStringList{} << QList<CastDevice>{salaFull};
    }
    {
        // Built with 0x0000 this message is a query, so "Falso" must not turn into a receiver
        // although a PTR record names it.
        DnsBuilder query(0x0000);
        query.ptr(service, instance("Falso")); // an answer record inside a query
        const QByteArray full = fullAnswer();
        // The intact answer at the end shows that the bad datagrams did not stop the reading. The
        // length 3 is given explicitly because the bytes end in a zero, and cutting five bytes
        // damages the last record of the answer.
        QTest::newRow("garbage, truncated answers and queries carry nothing")
            << QList<QByteArray>{QByteArray("\xff\xfe\x00", 3), QByteArray(9000, '\xc0'),
                                 full.left(full.size() - 5), query.datagram(), full}
            << QStringList{} << QList<CastDevice>{salaFull};
    }
    {
        // The last packet of each row shows the ones before it were read.
        DnsBuilder local;
        local.ptr(service, instance("Local-x9")).txt(instance("Local-x9"), {"id=x9", "fn=Local"});
        QTest::newRow("an answer from loopback names no receiver")
            << QList<QByteArray>{local.datagram(), fullAnswer()} << QStringList{"127.0.0.1", ""}
            << QList<CastDevice>{salaFull};
    }
    {
        const std::string quarto = instance("Quarto-b2");
        DnsBuilder srv, stranger, last;
        srv.ptr(service, sala).srv(sala, 8010, "a1-host.local").txt(sala, {"id=a1b2c3", "fn=Sala"});
        stranger.a("a1-host.local", ipv4(10, 20, 30, 40));
        last.ptr(service, quarto).txt(quarto, {"id=b2", "fn=Quarto"});
        QTest::newRow("an A record from another host is ignored")
            << QList<QByteArray>{srv.datagram(), stranger.datagram(), last.datagram()}
            << QStringList{"", kOtherHost, ""}
            << QList<CastDevice>{
                   device("a1b2c3", "Sala", "10.99.0.2", 8010, "Chromecast-a1", "a1-host.local"),
                   device("b2", "Quarto", "10.99.0.2", 8009, "Quarto-b2")};
    }
    {
        DnsBuilder loopbackA;
        loopbackA.ptr(service, sala)
            .srv(sala, 8010, "a1-host.local")
            .txt(sala, {"id=a1b2c3", "fn=Sala"})
            .a("a1-host.local", ipv4(127, 0, 0, 1));
        QTest::newRow("a loopback A record is ignored")
            << QList<QByteArray>{loopbackA.datagram()} << QStringList{}
            << QList<CastDevice>{
                   device("a1b2c3", "Sala", "10.99.0.2", 8010, "Chromecast-a1", "a1-host.local")};
    }
}

void ChromecastDiscoveryTest::findsReceivers()
{
    QFETCH(QList<QByteArray>, packets);
    QFETCH(QStringList, senders);
    QFETCH(QList<CastDevice>, expected);
    // Stands still for the whole test, so no repeated query can blur the count below.
    FakeClock clock;
    // The multicast DNS defaults, safe here inside the namespace.
    FakeResponder responder(QHostAddress(QStringLiteral("224.0.0.251")), 5353);
    responder.answers = packets;
    responder.senders = senders;
    // Has to be listening before the provider starts: with the clock standing still, a lost first
    // query would not be repeated.
    QVERIFY(responder.open(true));

    ChromecastDiscoveryProvider provider;
    QSignalSpy changed(&provider, &DiscoveryProvider::devicesChanged);
    QSignalSpy failed(&provider, &DiscoveryProvider::failed);
    provider.start();
    QVERIFY(provider.isRunning());
    // The port is shared with the responder, so the provider got the group's own port and needs no
    // unicast answers.
    QCOMPARE(provider.localPort(), quint16(5353));
    QVERIFY(!provider.asksForUnicastResponses());

    // Waits in real time, since the sockets are real even though the clock is not. The text
    // comparison comes first for a readable failure; the one below then compares the devices
    // themselves.
    QTRY_COMPARE_WITH_TIMEOUT(describe(provider.devices()), describe(expected), 5000);
    QCOMPARE(provider.devices(), expected);
    // Every emission is the whole list so far; the last one is the result.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<QList<CastDevice>>(), expected);
    // One query, sent by start() itself.
    QCOMPARE(responder.queries, 1);
    QCOMPARE(responder.unicastAsked, QList<bool>{false});
    QCOMPARE(failed.count(), 0);
}

void ChromecastDiscoveryTest::repeatsQueriesWithGrowingPauses()
{
    FakeClock clock;
    // Another group and port than the defaults: both are taken from the options.
    FakeResponder responder(QHostAddress(QStringLiteral("239.255.42.99")), 25353);
    QVERIFY(responder.open(true));
    ChromecastDiscoveryProvider provider(optionsAt("239.255.42.99", 25353));
    provider.start();
    QCOMPARE(provider.localPort(), quint16(25353));

    // Queries at 0 s, 1 s, 3 s and 7 s, then no more.
    const QList<std::pair<int, int>> steps{{0, 1}, {999, 1},  {1, 2}, {1999, 2},
                                           {1, 3}, {3999, 3}, {1, 4}, {60000, 4}};
    // Each pair is the milliseconds to advance and the total of queries expected after that. The
    // pauses are 1 s, 2 s and 4 s: after 999 ms there is still one query, 1 ms later two, then
    // 1999 + 1 ms brings the third and 3999 + 1 ms the fourth. Another 60 s add none.
    for (const auto &[advance, queries] : steps) {
        clock.advance(advance);
        // Waits for a due query to arrive; the check after sync() then proves that no extra one
        // came with it.
        QTRY_COMPARE(responder.queries, queries);
        QVERIFY(responder.sync()); // a query sent too early would have arrived before the probe
        QCOMPARE(responder.queries, queries);
    }
    // Four entries of 25353: each query left from the shared port.
    QCOMPARE(responder.askerPorts, QList<quint16>(4, 25353));
}

void ChromecastDiscoveryTest::fallsBackToUnicastAnswersWhenThePortIsHeld()
{
    FakeClock clock;
    FakeResponder responder(QHostAddress(QStringLiteral("224.0.0.251")), 25354);
    DnsBuilder b;
    b.ptr(service, instance("Chromecast-c3")).txt(instance("Chromecast-c3"), {"id=c3", "fn=Escritorio"});
    responder.answers = {b.datagram()};
    QVERIFY(responder.open(false)); // holds the port for itself

    ChromecastDiscoveryProvider provider(optionsAt("224.0.0.251", 25354));
    provider.start();
    QVERIFY(provider.isRunning());
    QVERIFY(provider.asksForUnicastResponses());
    // A port chosen by the system, since the requested one could not be bound.
    QVERIFY(provider.localPort() != 0);
    QVERIFY(provider.localPort() != 25354);

    QTRY_COMPARE(provider.devices().size(), qsizetype(1));
    QCOMPARE(provider.devices().first().id, QStringLiteral("c3"));
    QCOMPARE(provider.devices().first().name, QStringLiteral("Escritorio"));
    // The unicast bit is set in the query, so the responder answers directly to the provider's
    // port, which is the one compared below.
    QCOMPARE(responder.unicastAsked, QList<bool>{true});
    QCOMPARE(responder.askerPorts, QList<quint16>{provider.localPort()});
}

void ChromecastDiscoveryTest::stopsAndStartsAgain()
{
    FakeClock clock;
    FakeResponder responder(QHostAddress(QStringLiteral("224.0.0.251")), 25355);
    DnsBuilder b;
    b.ptr(service, instance("Chromecast-d4")).txt(instance("Chromecast-d4"), {"id=d4", "fn=Varanda"});
    responder.answers = {b.datagram()};
    QVERIFY(responder.open(true));

    ChromecastDiscoveryProvider provider(optionsAt("224.0.0.251", 25355));
    QSignalSpy changed(&provider, &DiscoveryProvider::devicesChanged);
    provider.start();
    // PTR and TXT arrive in one datagram and lead to one emission.
    QTRY_COMPARE(changed.count(), 1);
    provider.start(); // already running: nothing new
    provider.stop();
    QVERIFY(!provider.isRunning());
    // stop() keeps what was found, so a caller can still read the result of a finished scan.
    QCOMPARE(provider.devices().size(), qsizetype(1));

    // Well beyond the last repeat, which a running scan would send 7 s after its start.
    clock.advance(20000);
    QVERIFY(responder.sync());
    // Still the single query of the first start(): neither the second start() nor the 20 s after
    // stop() added one.
    QCOMPARE(responder.queries, 1);
    QCOMPARE(clock.activeTimers(), 0);

    // A new scan starts from nothing and reports what it finds again.
    provider.start();
    // Checked before the event loop runs again, so no new answer can have arrived: the list was
    // cleared by start() itself.
    QVERIFY(provider.devices().isEmpty());
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<QList<CastDevice>>().first().id, QStringLiteral("d4"));
    // One query per effective start.
    QCOMPARE(responder.queries, 2);
}

void ChromecastDiscoveryTest::keepsABoundedNumberOfReceivers()
{
    FakeClock clock;
    FakeResponder responder(QHostAddress(QStringLiteral("224.0.0.251")), 25356);
    DnsBuilder b;
    for (int i = 0; i < ChromecastDiscoveryProvider::maxInstances + 20; ++i)
        b.ptr(service, instance("cc-" + std::to_string(i)));
    responder.answers = {b.datagram()};
    QVERIFY(responder.open(true));

    ChromecastDiscoveryProvider provider(optionsAt("224.0.0.251", 25356));
    provider.start();
    // All names come in a single datagram, so once the list is no longer empty it already has its
    // final size.
    QTRY_VERIFY(!provider.devices().isEmpty());
    // All were heard at once: the latest found took the places of the first.
    QCOMPARE(provider.devices().size(), qsizetype(ChromecastDiscoveryProvider::maxInstances));
    // With 20 names too many, cc-0 to cc-19 were dropped. The rest keep their order, from cc-20 to
    // number maxInstances + 19. A bare PTR record is enough to count as a receiver, with its label
    // as the id.
    QCOMPARE(provider.devices().first().id, QStringLiteral("cc-20"));
    QCOMPARE(provider.devices().last().id,
             QStringLiteral("cc-%1").arg(ChromecastDiscoveryProvider::maxInstances + 19));
}

void ChromecastDiscoveryTest::readsBurstsOfAnswers()
{
    FakeClock clock;
    FakeResponder responder(QHostAddress(QStringLiteral("224.0.0.251")), 25358);
    // More answers than one pass reads; the last one names the receiver.
    const int count = ChromecastDiscoveryProvider::datagramsPerPass * 2 + 5;
    for (int i = 0; i < count - 1; ++i) {
        DnsBuilder other;
        // Foreign services yield no device, so the list can only fill once the last datagram has
        // been read.
        other.ptr("_airplay._tcp.local", "tv-" + std::to_string(i) + "._airplay._tcp.local");
        responder.answers << other.datagram();
    }
    DnsBuilder last;
    last.ptr(service, instance("Chromecast-e5")).txt(instance("Chromecast-e5"), {"id=e5", "fn=Cozinha"});
    responder.answers << last.datagram();
    QVERIFY(responder.open(true));

    ChromecastDiscoveryProvider provider(optionsAt("224.0.0.251", 25358));
    provider.start();
    QTRY_COMPARE(provider.devices().size(), qsizetype(1));
    QCOMPARE(provider.devices().first().name, QStringLiteral("Cozinha"));
}

void ChromecastDiscoveryTest::failsWhenNoQueryCanBeSent()
{
    FakeClock clock;
    // A reserved address nothing routes to in the namespace: no group to join
    // and no way to send there, so nothing could ever answer.
    ChromecastDiscoveryProvider::Options options = optionsAt("240.0.0.1", 25357);
    // Short pauses, 300 ms in total, which the last advance covers completely.
    options.resendDelaysMs = {100, 200};
    ChromecastDiscoveryProvider provider(options);
    QSignalSpy failed(&provider, &DiscoveryProvider::failed);
    provider.start();
    QCOMPARE(failed.count(), 0); // never from inside start()
    clock.advance(0);            // the queued events
    QCOMPARE(failed.count(), 1);
    // The reason is passed on as text; only its presence is checked, since the wording may depend
    // on the system.
    QVERIFY(!failed.first().at(0).toString().isEmpty());
    QVERIFY(!provider.isRunning());
    // Passes the times at which repeats would have been due: a failed provider neither tries again
    // nor reports twice.
    clock.advance(300);
    QCOMPARE(failed.count(), 1);
}

// The first row needs no waiting. In the second the scan lasts its full 13000 ms under the default
// options, because one provider is still listening.
void ChromecastDiscoveryTest::scanEndsAtOnceOnlyWhenEveryProviderFailsAtStart_data()
{
    QTest::addColumn<bool>("otherFails"); // the second provider fails inside its start()
    QTest::addColumn<int>("endsAfterMs");
    QTest::newRow("both fail") << true << 0;
    QTest::newRow("the other one runs") << false << 13000;
}

void ChromecastDiscoveryTest::scanEndsAtOnceOnlyWhenEveryProviderFailsAtStart()
{
    QFETCH(bool, otherFails);
    QFETCH(int, endsAfterMs);
    FakeClock clock;
    // mDNS with nowhere to send, beside a provider that fails or just listens.
    auto *other = new StartProvider(otherFails);
    auto *library = new CastLibraryService(
        {new ChromecastDiscoveryProvider(optionsAt("240.0.0.1", 25359)), other});
    telvora::PlayerCastService service(library, telvora::PlayerCastService::Options());
    auto scan = service.discoverDevices();
    // In the second row this stops at 12999 ms, where the scan must still be open; the millisecond
    // below completes it. In the first row just that millisecond passes, enough for the queued
    // mDNS failure to be delivered.
    if (endsAfterMs > 0) {
        clock.advance(endsAfterMs - 1);
        QVERIFY2(!scan.isReady(), "discovery still runs on the other provider");
    }
    clock.advance(1);
    QVERIFY(scan.isReady());
    // The scan ends normally with an empty list even when both providers failed.
    QVERIFY(telvora::test::runTask(std::move(scan), 1000).isEmpty());
    QVERIFY(!library->isDiscovering());
    // The end of the scan must also stop the provider that was still running.
    QVERIFY(!other->running);
}

// Written out instead of using a QTEST macro, because the namespace has to be entered before the
// application object exists. The kernel also refuses a new user namespace to a process with
// several threads.
int main(int argc, char **argv)
{
    // Before Qt starts any thread: a namespace applies to the calling thread.
    g_isolationFailure = enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    ChromecastDiscoveryTest test;
    // The exit code is the number of failed tests; skipped ones do not count, so a machine without
    // namespaces still gets 0.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chromecast_discovery.moc"
