// A hostile avatar (a body of a gigabyte, announced or not, or one that drips
// and then stops) on the profile choice and on the home's avatars ends in the
// placeholder, with the download stopped early and the program's memory near
// its usual figure.

#include "core/AppConfig.h"
#include "model/AuthSessionModel.h"
#include "model/ProfileModel.h"
#include "support/FakeClock.h"
#include "support/LoopbackPort.h"
#include "support/QmlScene.h"
#include "support/ScriptedHttpPeer.h"

#include <QFile>
#include <QPointer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

using namespace telvora;
using test::ScriptedAnswer;

namespace {

constexpr qint64 gibibyte = qint64(1) << 30;
constexpr qint64 mebibyte = qint64(1) << 20;
// How much the peak memory may grow while a hostile picture is refused. The
// address sanitizer keeps freed blocks in quarantine, so it counts more of
// the bounded download's buffers; a whole gibibyte is far beyond either.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 allowedGrowth = 128 * mebibyte;
#else
constexpr qint64 allowedGrowth = 64 * mebibyte;
#endif

// A picture server that answers every request, once the test lets it, with
// an image head and then zeros, as fast as the client takes them, up to a
// gigabyte or until the client goes. The zeros are never held: each piece is
// queued only once the socket has sent most of the one before.
class HugeBodyPeer
{
public:
    explicit HugeBodyPeer(bool announced)
        : m_announced(announced)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Answers the requests that came and those still to come.
    void answer()
    {
        m_answering = true;
        for (const QPointer<QTcpSocket> &socket : std::exchange(m_waiting, {})) {
            if (socket)
                start(socket);
        }
    }
    int requests() const { return m_requests; }
    int openConnections() const { return m_open; }
    qint64 bytesSent() const { return m_sent; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_open;
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                const bool started = request->contains("\r\n\r\n");
                request->append(socket->readAll());
                if (started || !request->contains("\r\n\r\n"))
                    return;
                ++m_requests;
                if (m_answering)
                    start(socket);
                else
                    m_waiting.append(socket);
            });
        }
    }

    void start(QTcpSocket *socket)
    {
        socket->write(
            ScriptedAnswer::head(200, {{"Content-Type", "image/png"}}, m_announced ? gibibyte : -1));
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        feed(socket);
    }

    void feed(QTcpSocket *socket)
    {
        static const QByteArray zeros(256 * 1024, '\0');
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (m_sent >= gibibyte) {
            socket->disconnectFromHost();
            return;
        }
        while (socket->bytesToWrite() < 2 * zeros.size() && m_sent < gibibyte) {
            socket->write(zeros);
            m_sent += zeros.size();
        }
    }

    QTcpServer m_server;
    bool m_announced;
    bool m_answering = false;
    QList<QPointer<QTcpSocket>> m_waiting;
    int m_requests = 0;
    int m_open = 0;
    qint64 m_sent = 0;
};

// One field of /proc/self/status in bytes, or none where there is no such
// file.
std::optional<qint64> statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong() * 1024;
}

// Starts the process's peak resident size afresh from what it holds now, so
// each row is measured on its own; false where the system does not allow it
// (the peak then counts from the start of the program).
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

ProfileModel profile(qint64 id, const QString &name, const std::optional<QString> &avatar)
{
    ProfileModel p;
    p.id = id;
    p.accountId = 7;
    p.name = name;
    p.avatarUrl = avatar;
    return p;
}

// The sources of the scene's Image elements that are network addresses
// (which Qt would fetch whole, with no cap and no time limit).
QStringList networkImageSources(QQuickItem *root)
{
    QStringList found;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        const QString scheme = item->property("source").toUrl().scheme();
        if (item->inherits("QQuickImageBase") && (scheme == u"http" || scheme == u"https"))
            found << item->property("source").toString();
        queue += item->childItems();
    }
    return found;
}

enum class Screen { ProfileChoice, Home };
enum class Body { AnnouncedGibibyte, UnannouncedGibibyte, Dripped };

} // namespace

Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(Body)

class AvatarLimitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void hostileAvatarEndsInThePlaceholder_data();
    void hostileAvatarEndsInThePlaceholder();

private:
    // Shows `avatar` as the profile choice or the home's avatars do.
    static bool load(test::QmlScene &scene, Screen screen, const QString &avatar);
    // The avatar's picture and the item that stands in for it.
    static QQuickItem *picture(const test::QmlScene &scene, Screen screen);
    static QQuickItem *placeholder(const test::QmlScene &scene, Screen screen);

    AppConfig m_savedConfig;
};

bool AvatarLimitsTest::load(test::QmlScene &scene, Screen screen, const QString &avatar)
{
    if (screen == Screen::ProfileChoice) {
        AuthSessionModel session;
        session.account.login = QStringLiteral("familia");
        session.profiles = {profile(1, QStringLiteral("Ana"), avatar)};
        return scene.load(QStringLiteral("ProfileSelectionView {}"), QSize(1280, 720),
                          {{QStringLiteral("session"), QVariant::fromValue(session)}});
    }
    // The title bar's avatar (the account menu's tiles, the popular screen's
    // pill and the settings' avatars are the same ProfileAvatar).
    return scene.load(
        QStringLiteral(R"(
            Item {
                property var profile
                TopProfileAvatar { objectName: "topAvatar"; profile: parent.profile }
            })"),
        QSize(400, 200),
        {{QStringLiteral("profile"), QVariant::fromValue(profile(1, QStringLiteral("Ana"), avatar))}});
}

QQuickItem *AvatarLimitsTest::picture(const test::QmlScene &scene, Screen screen)
{
    if (screen == Screen::ProfileChoice)
        return scene.find(u"profileAvatar", scene.find(u"profileCard_1"));
    return scene.find(u"avatarImage", scene.find(u"topAvatar"));
}

QQuickItem *AvatarLimitsTest::placeholder(const test::QmlScene &scene, Screen screen)
{
    // The profile choice leaves the plain box: its person icon stays hidden.
    if (screen == Screen::ProfileChoice)
        return scene.find(u"profilePersonIcon", scene.find(u"profileCard_1"));
    return scene.find(u"avatarIcon", scene.find(u"topAvatar"));
}

void AvatarLimitsTest::initTestCase()
{
    if (!statusBytes("VmHWM"))
        QSKIP("no /proc/self/status to read the program's memory from");
    // Nothing of the backdrop leaves loopback.
    m_savedConfig = AppConfig::current();
    AppConfig config = m_savedConfig;
    config.demoImageBaseUrl = QStringLiteral("http://127.0.0.1:%1/t/p").arg(test::closedLoopbackPort());
    AppConfig::setCurrent(config);

    // The first scene of a run builds Qt's own caches (types, fonts, the
    // renderer); each screen is shown once so that the rows measure only
    // their avatar.
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/a.png").arg(test::closedLoopbackPort());
    for (const Screen screen : {Screen::ProfileChoice, Screen::Home}) {
        test::QmlScene scene;
        QVERIFY(load(scene, screen, unreachable));
        QTRY_COMPARE_WITH_TIMEOUT(picture(scene, screen)->property("status").toInt(), 3, 10000); // Error
    }
}

void AvatarLimitsTest::cleanupTestCase()
{
    AppConfig::setCurrent(m_savedConfig);
}

void AvatarLimitsTest::hostileAvatarEndsInThePlaceholder_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<Body>("body");

    for (const auto &[screen, name] :
         {std::pair{Screen::ProfileChoice, "profile choice"}, std::pair{Screen::Home, "home"}}) {
        QTest::addRow("%s, a gibibyte announced", name) << screen << Body::AnnouncedGibibyte;
        QTest::addRow("%s, a gibibyte unannounced", name) << screen << Body::UnannouncedGibibyte;
        QTest::addRow("%s, dripped, then silent", name) << screen << Body::Dripped;
    }
}

void AvatarLimitsTest::hostileAvatarEndsInThePlaceholder()
{
    QFETCH(Screen, screen);
    QFETCH(Body, body);

    test::FakeClock clock;
    std::optional<HugeBodyPeer> huge;
    std::optional<test::ScriptedHttpPeer> drip;
    // Each row its own address, so no row finds a picture an earlier one
    // left in memory.
    const QString path = QStringLiteral("/avatar/%1.png").arg(QTest::currentDataTag()).replace(' ', '_');
    QString address;
    if (body == Body::Dripped) {
        drip.emplace();
        ScriptedAnswer answer;
        // Nothing comes before the program's clock moves.
        answer.wait(1000).write(ScriptedAnswer::head(200, {{"Content-Type", "image/png"}}));
        // Each byte well within the pause the body is allowed.
        for (int i = 0; i < 8; ++i)
            answer.write(QByteArray(1, '\x89')).wait(4000);
        answer.stall();
        drip->enqueue(answer);
        address = drip->url(path);
    } else {
        huge.emplace(body == Body::AnnouncedGibibyte);
        address = huge->url(path);
    }
    const auto requests = [&] { return huge ? huge->requests() : int(drip->requests().size()); };
    const auto openConnections = [&] { return huge ? huge->openConnections() : drip->openConnections(); };

    test::QmlScene scene;
    QVERIFY(load(scene, screen, address));
    QQuickItem *shown = picture(scene, screen);
    QQuickItem *standIn = placeholder(scene, screen);
    QVERIFY(shown && standIn);
    QTRY_VERIFY_WITH_TIMEOUT(requests() == 1, 10000);
    QCOMPARE(networkImageSources(scene.root()), QStringList());

    // What the screen itself costs is measured out: only the answer counts.
    resetPeakMemory();
    const qint64 before = *statusBytes("VmHWM");
    if (huge)
        huge->answer();

    // The program's clock moves a second at a time; the huge bodies need no
    // clock to end.
    const auto ended = [&] { return shown->property("status").toInt() == 3 && openConnections() == 0; };
    for (int second = 0; second < 120 && !ended(); ++second) {
        clock.advance(1000);
        QTest::qWait(body == Body::Dripped ? 10 : 250);
    }
    QVERIFY2(ended(),
             qPrintable(QStringLiteral("picture status %1, %2 connection(s) open")
                            .arg(shown->property("status").toInt())
                            .arg(openConnections())));
    QVERIFY(!shown->isVisible());
    QCOMPARE(standIn->isVisible(), screen == Screen::Home);
    const qint64 after = *statusBytes("VmHWM");
    QVERIFY2(after - before < allowedGrowth,
             qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg((after - before) / mebibyte)));
    if (huge) {
        // The client stopped reading far short of the whole body.
        QVERIFY2(huge->bytesSent() < 64 * mebibyte, qPrintable(QString::number(huge->bytesSent())));
    }
    // Only the one download.
    QCOMPARE(requests(), 1);
}

QTEST_MAIN(AvatarLimitsTest)
#include "tst_avatar_limits.moc"
