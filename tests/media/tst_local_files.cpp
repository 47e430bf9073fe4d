// A server's stream never makes the player open a local file: a real
// headless libmpv core plays HLS playlists from a loopback server whose
// segments, keys and nested playlists name local files, and addresses that
// are local files themselves. Each local file is a FIFO: opening one for
// reading waits for a writer, so the test sees every open (its own
// non-blocking open for writing succeeds only while a reader waits) and the
// player never reads a byte.
#include "support/PlayerScene.h"

#include "platform/media/MpvPlayerController.h"
#include "support/ScriptedHttpPeer.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace telvora;
using platform::MpvPlayerController;

namespace {

// The local files a row may name, all FIFOs in one folder. Their names carry
// extensions that libavformat's HLS reader accepts, so only the protocols the
// player allows keep them shut.
class LocalFifos
{
public:
    explicit LocalFifos(const QString &folder)
        : m_folder(folder)
    {
    }
    ~LocalFifos() { release(); }

    bool make(const QString &relativePath)
    {
        const QString path = QDir(m_folder).filePath(relativePath);
        if (!QDir().mkpath(QFileInfo(path).path())
            || ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return false;
        m_paths << path;
        return true;
    }

    // Looks once for a reader on each FIFO. A reader found gets an end of
    // file at once (the test's write end closes), so it never waits long.
    void look()
    {
        for (const QString &path : std::as_const(m_paths)) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                if (!m_opened.contains(path))
                    m_opened << QDir(m_folder).relativeFilePath(path);
            }
        }
    }
    const QStringList &opened() const { return m_opened; }

    // Frees a reader that started waiting after the last look (a write end
    // wakes it, an end of file follows) and removes the FIFOs, so no later
    // open can wait: a core waiting on one could never be destroyed.
    void release()
    {
        for (const QString &path : std::as_const(m_paths)) {
            const QByteArray name = QFile::encodeName(path);
            const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
            ::unlink(name.constData());
            if (fd >= 0)
                ::close(fd);
        }
        m_paths.clear();
    }

private:
    QString m_folder;
    QStringList m_paths;
    QStringList m_opened;
};

QByteArray mediaPlaylist(const QByteArray &segment, const QByteArray &keyLine = {})
{
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n" + keyLine
        + "#EXTINF:2.0,\n" + segment + "\n#EXT-X-ENDLIST\n";
}

QByteArray masterPlaylist(const QByteArray &variant)
{
    return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000\n" + variant + "\n";
}

QByteArray keyLine(const QByteArray &uri)
{
    return "#EXT-X-KEY:METHOD=AES-128,URI=\"" + uri + "\",IV=0x00000000000000000000000000000001\n";
}

const test::HeaderList playlistType{{"Content-Type", "application/vnd.apple.mpegurl"}};

} // namespace

class LocalFilesTest : public QObject
{
    Q_OBJECT

    QByteArray m_segment; // two seconds of sound in MPEG-TS

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(platform::MediaLibrary::initialize());
        QTemporaryDir dir;
        const QString segment = dir.filePath(QStringLiteral("seg.ts"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
                      QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"),
                      QStringLiteral("mpegts"), segment});
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(segment);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_segment = file.readAll();
        QVERIFY(!m_segment.isEmpty());
    }

    // In the playlists and addresses: {base} is the server's address, {dir}
    // the folder of the FIFOs and {dirUrl} its file: address.
    void neverOpensALocalFile_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("playlist"); // served as /list.m3u8
        QTest::addColumn<bool>("plays");

        const QString list = QStringLiteral("{base}/list.m3u8");
        QTest::newRow("network segment plays") << list << mediaPlaylist("{base}/seg.ts") << true;
        QTest::newRow("segment, file URL") << list << mediaPlaylist("{dirUrl}/seg.ts") << false;
        QTest::newRow("segment, absolute path") << list << mediaPlaylist("{dir}/seg.ts") << false;
        QTest::newRow("segment, encrypted from a file")
            << list << mediaPlaylist("crypto+{dirUrl}/seg.ts") << false;
        QTest::newRow("key, file URL")
            << list << mediaPlaylist("{base}/seg.ts", keyLine("{dirUrl}/key.ts")) << false;
        QTest::newRow("key, absolute path")
            << list << mediaPlaylist("{base}/seg.ts", keyLine("{dir}/key.ts")) << false;
        QTest::newRow("variant playlist, file URL")
            << list << masterPlaylist("{dirUrl}/variant.m3u8") << false;
        QTest::newRow("variant playlist, absolute path")
            << list << masterPlaylist("{dir}/variant.m3u8") << false;
        QTest::newRow("variant playlist inline, naming a file")
            << list << masterPlaylist("{inlineVariant}") << false;
        QTest::newRow("plain playlist entry, file URL")
            << list << QByteArray("#EXTM3U\n#EXTINF:-1,Canal\n{dirUrl}/seg.ts\n") << false;
        // Trimmed and checked as a network address; untrimmed, libmpv would
        // read it as the local path " http:/127.0.0.1:<port>/list.m3u8".
        QTest::newRow("leading space")
            << QStringLiteral(" {base}/list.m3u8") << mediaPlaylist("{base}/seg.ts") << true;
        QTest::newRow("file URL given") << QStringLiteral("{dirUrl}/seg.ts") << QByteArray() << false;
        QTest::newRow("absolute path given") << QStringLiteral("{dir}/seg.ts") << QByteArray() << false;
    }
    void neverOpensALocalFile()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, playlist);
        QFETCH(bool, plays);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        test::ScriptedHttpPeer peer;
        QVERIFY(peer.isListening());
        const QString base = peer.baseUrl();
        const QString fifoDir = dir.filePath(QStringLiteral("local"));
        const QString fifoUrl = QUrl::fromLocalFile(fifoDir).toString();
        auto fill = [&](QByteArray text) {
            return text.replace("{base}", base.toUtf8())
                .replace("{dirUrl}", fifoUrl.toUtf8())
                .replace("{dir}", QFile::encodeName(fifoDir));
        };
        playlist = fill(playlist);
        playlist.replace("{inlineVariant}",
                         "data:application/vnd.apple.mpegurl;base64,"
                             + fill(mediaPlaylist("{dirUrl}/seg.ts")).toBase64());
        address = QString::fromUtf8(fill(address.toUtf8()));

        LocalFifos fifos(dir.path());
        for (const char *name : {"local/seg.ts", "local/key.ts", "local/variant.m3u8"})
            QVERIFY(fifos.make(QLatin1String(name)));
        // Where the leading-space address leads as a path from the working
        // folder, which is the row's folder for the time of the row.
        QVERIFY(fifos.make(QStringLiteral(" http:/127.0.0.1:%1/list.m3u8").arg(peer.port())));
        const QString workingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });

        peer.route("/list.m3u8", test::ScriptedAnswer::http(200, playlist, playlistType));
        peer.route("/seg.ts", test::ScriptedAnswer::http(200, m_segment, {{"Content-Type", "video/mp2t"}}));
        peer.setFallback(test::ScriptedAnswer::http(404));

        auto player = std::make_unique<MpvPlayerController>(platform::MediaLibrary::api(),
                                                            test::silentPlayerOptions());
        QVERIFY(player->isValid());
        QSignalSpy failed(player.get(), &MpvPlayerController::fileFailed);
        const bool opened = test::runTask(player->open(address));
        // Until the player is done with the address: playing, failed, or
        // idle again after it started (a playlist whose entries it refused).
        bool started = false;
        test::spinUntil(
            [&] {
                fifos.look();
                const bool idle = test::mpvText(*player, "idle-active") == QLatin1String("yes");
                started = started || !idle;
                return !opened || !fifos.opened().isEmpty() || !failed.isEmpty()
                    || (player->playing() && player->position() > std::chrono::milliseconds(0))
                    || (started && idle);
            },
            10000);
        fifos.look();
        fifos.release();
        QVERIFY2(fifos.opened().isEmpty(), qPrintable(fifos.opened().join(QLatin1String(", "))));
        // The player did read the server's playlist that named the files.
        if (!playlist.isEmpty())
            QVERIFY(std::any_of(peer.requests().cbegin(), peer.requests().cend(),
                                [](const test::RecordedRequest &r) { return r.target == "/list.m3u8"; }));
        if (plays) {
            QVERIFY(opened);
            QVERIFY(
                test::spinUntil([&] { return player->position() > std::chrono::milliseconds(0); }, 10000));
            QCOMPARE(player->failedFiles(), 0);
        }
        player->dispose();
    }
};

QTEST_GUILESS_MAIN(LocalFilesTest)
#include "tst_local_files.moc"
