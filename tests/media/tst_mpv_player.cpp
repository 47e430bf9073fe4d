// The media player against a real headless libmpv core (no video output, no
// sound device) playing the stand-in's clips over HTTP: the state streams,
// the end of a file, an address that cannot be played, a stream that stalls
// and recovers, a pause that is no buffering, the addresses it refuses and
// the options it was made with. Also the player screen's resume rule on the
// same core.
#include "support/PlayerScene.h"

#include "platform/media/MpvCore.h"
#include "platform/media/MpvProperties.h"
#include "platform/media/StreamAddress.h"
#include "support/ScriptedHttpPeer.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace telvora;
using namespace std::chrono_literals;
using platform::MpvPlayerController;
using std::chrono::milliseconds;

namespace {

// Every change of the five streams, in order ("playing true", "buffering
// false", ...; positions are left out, there are too many of them).
struct StreamLog {
    QStringList changes;
    milliseconds lastPosition{-1};
    milliseconds duration{0};

    explicit StreamLog(platform::MediaPlayer *player)
    {
        QObject::connect(player, &platform::MediaPlayer::playingChanged, player,
                         [this](bool on) { changes << QStringLiteral("playing %1").arg(on); });
        QObject::connect(player, &platform::MediaPlayer::bufferingChanged, player,
                         [this](bool on) { changes << QStringLiteral("buffering %1").arg(on); });
        QObject::connect(player, &platform::MediaPlayer::positionChanged, player,
                         [this](milliseconds p) { lastPosition = p; });
        QObject::connect(player, &platform::MediaPlayer::durationChanged, player,
                         [this](milliseconds d) { duration = d; });
    }
    int count(const QString &change) const { return int(changes.count(change)); }
};

} // namespace

class TestMpvPlayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Standin> m_standin;
    QString media(const QString &path) const { return m_standin->baseUrl() + path; }
    std::unique_ptr<MpvPlayerController> newPlayer() const
    {
        return std::make_unique<MpvPlayerController>(platform::MediaLibrary::api(),
                                                     test::silentPlayerOptions());
    }
    static bool open(MpvPlayerController &player, const QString &address)
    {
        return test::runTask(player.open(address));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(platform::MediaLibrary::initialize());
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        QVERIFY(test::waitForStandinMedia(*m_standin));
    }
    void cleanupTestCase() { m_standin.reset(); }

    void streamsOfAFileFromStartToEnd()
    {
        auto player = newPlayer();
        QVERIFY(player->isValid());
        StreamLog log(player.get());
        QVERIFY(!player->playing());
        QVERIFY(player->buffering());
        QVERIFY(open(*player, media(QStringLiteral("/media/vod/filme-0.mp4"))));
        QVERIFY(test::spinUntil([&] { return player->playing() && !player->buffering(); }, 10000));
        QVERIFY(test::spinUntil([&] { return log.duration > 0ms; }, 5000));
        QVERIFY(qAbs(log.duration.count() - 30000) < 500);
        QVERIFY(test::spinUntil([&] { return log.lastPosition > 200ms; }, 5000));
        QCOMPARE(log.changes.first(), QStringLiteral("playing 1"));
        QCOMPARE(log.count(QStringLiteral("buffering 0")), 1);

        // The end: paused on the last frame, neither playing nor buffering.
        QVERIFY(test::runTask(player->seek(29500ms)));
        QVERIFY(test::spinUntil([&] { return player->endOfFile(); }, 10000));
        QVERIFY(test::spinUntil([&] { return !player->playing(); }, 3000));
        QVERIFY(!player->buffering());
        QVERIFY(log.lastPosition > 29000ms);
        QCOMPARE(player->failedFiles(), 0);
    }

    void aPauseIsNoBuffering()
    {
        auto player = newPlayer();
        StreamLog log(player.get());
        QVERIFY(open(*player, media(QStringLiteral("/media/vod/filme-1.mp4"))));
        QVERIFY(test::spinUntil([&] { return player->playing() && !player->buffering(); }, 10000));
        const int bufferingBefore = log.count(QStringLiteral("buffering 1"));
        player->pause();
        QVERIFY(test::spinUntil([&] { return !player->playing(); }, 3000));
        QTest::qWait(600);
        QVERIFY(!player->buffering());
        QCOMPARE(log.count(QStringLiteral("buffering 1")), bufferingBefore);
        player->setVolume(40);
        player->setRate(1.5);
        QVERIFY(test::spinUntil([&] { return player->volume() == 40; }, 3000));
        QCOMPARE(test::mpvText(*player, "speed"), QStringLiteral("1.500000"));
        player->play();
        QVERIFY(test::spinUntil([&] { return player->playing(); }, 3000));
        QVERIFY(!player->buffering());
    }

    void pausedBeforeItRanIsNoBuffering()
    {
        // Paused between the open and the first moment of playback: once the
        // first frame is out the player is no longer waiting for anything.
        auto player = newPlayer();
        QVERIFY(open(*player, media(QStringLiteral("/media/vod/filme-1.mp4"))));
        player->pause();
        QVERIFY(test::spinUntil([&] { return !player->playing() && player->duration() > 0ms; }, 10000));
        QVERIFY(test::spinUntil([&] { return !player->buffering(); }, 5000));
    }

    void aSeekWhilePausedIsNoBuffering()
    {
        auto player = newPlayer();
        StreamLog log(player.get());
        QVERIFY(open(*player, media(QStringLiteral("/media/vod/filme-2.mp4"))));
        QVERIFY(test::spinUntil([&] { return player->playing() && !player->buffering(); }, 10000));
        player->pause();
        QVERIFY(test::spinUntil([&] { return !player->playing(); }, 3000));
        for (const auto to : {6s, 40s, 12s}) {
            QVERIFY(test::runTask(player->seek(to)));
            // A failure says where the player stood instead, and what it did.
            QVERIFY2(test::spinUntil([&] { return qAbs((log.lastPosition - to).count()) < 100; }, 15000),
                     qPrintable(QStringLiteral("seeking to %1 ms, at %2 ms (reported %3 ms); %4")
                                    .arg(to.count())
                                    .arg(player->position().count())
                                    .arg(log.lastPosition.count())
                                    .arg(log.changes.join(QLatin1Char(',')))));
            QTest::qWait(800);
            QVERIFY2(!player->buffering(), qPrintable(log.changes.join(QLatin1Char(','))));
        }
    }

    // A file that fails is told as its own state; the streams stay as they
    // were left (buffering, at 0:00), which is why the screen needs it.
    void anAddressThatCannotBePlayed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a media file") << QStringLiteral("standin");
        QTest::newRow("404") << QStringLiteral("404");
        QTest::newRow("connection refused") << QStringLiteral("refused");
    }
    void anAddressThatCannotBePlayed()
    {
        QFETCH(QString, kind);
        test::ScriptedHttpPeer peer;
        peer.setFallback(test::ScriptedAnswer::http(404, "nada"));
        const QString address = kind == QLatin1String("standin")
            ? media(QStringLiteral("/media/vod/falha.mp4"))
            : kind == QLatin1String("404")
            ? peer.url(QStringLiteral("/live/1.ts"))
            : QStringLiteral("http://127.0.0.1:%1/live/1.ts").arg(test::ScriptedHttpPeer::refusedPort());
        auto player = newPlayer();
        StreamLog log(player.get());
        QSignalSpy failed(player.get(), &MpvPlayerController::fileFailed);
        QSignalSpy failedState(player.get(), &platform::MediaPlayer::failedChanged);
        QVERIFY(!player->failed());
        QVERIFY(open(*player, address));
        QVERIFY(failed.wait(10000));
        QVERIFY(test::spinUntil([&] { return player->failed(); }, 3000));
        QCOMPARE(failedState.count(), 1);
        QVERIFY(player->buffering());
        QCOMPARE(player->position(), 0ms);
        QCOMPARE(player->duration(), 0ms);
        QCOMPARE(player->failedFiles(), 1);
        QVERIFY(!failed.first().first().toString().contains(QStringLiteral("127.0.0.1")));

        // The next file starts afresh.
        QVERIFY(open(*player, media(QStringLiteral("/media/vod/filme-0.mp4"))));
        QVERIFY(test::spinUntil([&] { return player->playing() && !player->buffering(); }, 10000));
        QVERIFY(!player->failed());
        QCOMPARE(failedState.count(), 2);
    }

    void aStallShowsBufferingAndRecovers()
    {
        auto player = newPlayer();
        StreamLog log(player.get());
        QVERIFY(open(*player, media(QStringLiteral("/media/stall/episodio-0.mp4?pause=3500"))));
        QVERIFY(test::spinUntil([&] { return player->playing() && !player->buffering(); }, 10000));
        const int before = log.count(QStringLiteral("buffering 1"));
        // The first seconds play from the cache, then it runs dry.
        QVERIFY(test::spinUntil([&] { return log.count(QStringLiteral("buffering 1")) > before; }, 10000));
        QVERIFY(player->playing());
        const milliseconds stalledAt = log.lastPosition;
        QVERIFY(stalledAt < 6s);
        QVERIFY(test::spinUntil([&] { return !player->buffering(); }, 10000));
        QVERIFY(test::spinUntil([&] { return log.lastPosition > stalledAt + 1s; }, 10000));
        QCOMPARE(player->failedFiles(), 0);
    }

    void theCurrentSubtitleText()
    {
        // A short clip with a default text track, made here and served as
        // one answer; libmpv draws no subtitle itself, it reports the text.
        QTemporaryDir dir;
        const QString srt = dir.filePath(QStringLiteral("a.srt"));
        const QString clip = dir.filePath(QStringLiteral("a.mp4"));
        QFile subtitles(srt);
        QVERIFY(subtitles.open(QIODevice::WriteOnly));
        subtitles.write("1\n00:00:00,000 --> 00:00:02,500\nOla, legenda\n\n");
        subtitles.close();
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc2=size=160x90:rate=24:duration=4"),
                      QStringLiteral("-i"), srt, QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                      QStringLiteral("-c:s"), QStringLiteral("mov_text"), QStringLiteral("-disposition:s:0"),
                      QStringLiteral("default"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                      clip});
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        test::ScriptedHttpPeer peer;
        peer.setFallback(test::ScriptedAnswer::http(200, file.readAll(), {{"Content-Type", "video/mp4"}}));

        // The clip has no sound: without a video track it would have nothing
        // to play.
        platform::MpvPlayerController::Options options = test::silentPlayerOptions();
        options.extraOptions.append({QByteArrayLiteral("vid"), QByteArrayLiteral("auto")});
        auto player = std::make_unique<MpvPlayerController>(platform::MediaLibrary::api(), options);
        QVERIFY(open(*player, peer.url(QStringLiteral("/a.mp4"))));
        QVERIFY(
            test::spinUntil([&] { return player->subtitleText() == QStringLiteral("Ola, legenda"); }, 10000));
        QVERIFY(test::spinUntil([&] { return player->subtitleText().isEmpty(); }, 10000));
    }

    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("edl") << "edl://%50%http://127.0.0.1/a.mp4";
        QTest::newRow("memory") << "memory://abc";
        QTest::newRow("av") << "av://lavfi:testsrc";
        QTest::newRow("lavfi") << "lavfi://testsrc";
        QTest::newRow("file url") << "file:///etc/passwd";
        QTest::newRow("local path") << "/etc/passwd";
        QTest::newRow("windows path") << "C:\\Windows\\win.ini";
        QTest::newRow("no scheme") << "127.0.0.1/media/vod/filme-0.mp4";
        QTest::newRow("empty") << "";
    }
    void refusedAddresses()
    {
        QFETCH(QString, address);
        auto player = newPlayer();
        StreamLog log(player.get());
        QVERIFY(!open(*player, address));
        QTest::qWait(300);
        QVERIFY(!player->playing());
        QCOMPARE(test::mpvText(*player, "idle-active"), QStringLiteral("yes"));
    }

    void anAddressIsOneArgument()
    {
        // A command string would end at the ";" and run "quit"; the array
        // form hands libmpv the whole address, which the stand-in serves.
        auto player = newPlayer();
        QVERIFY(open(*player, media(QStringLiteral("/media/vod/filme-2.mp4?a=1;quit;b=2"))));
        QVERIFY(test::spinUntil([&] { return player->playing() && !player->buffering(); }, 10000));
        QVERIFY(test::spinUntil([&] { return player->duration() > 59s; }, 5000));
    }

    void madeWithThePlayersOptions()
    {
        auto player = newPlayer();
        QVERIFY(player->isValid());
        QCOMPARE(test::mpvText(*player, "ytdl"), QStringLiteral("no"));
        QCOMPARE(test::mpvText(*player, "network-timeout"), QStringLiteral("5.000000"));
        QCOMPARE(test::mpvText(*player, "hr-seek"), QStringLiteral("yes"));
        QCOMPARE(test::mpvText(*player, "vd-lavc-threads"), QStringLiteral("2"));
        QCOMPARE(test::mpvText(*player, "sub-visibility"), QStringLiteral("no"));
        QCOMPARE(test::mpvText(*player, "demuxer-max-bytes"), QStringLiteral("67108864"));
        QCOMPARE(test::mpvText(*player, "vo"), QStringLiteral("null"));
        QCOMPARE(test::mpvText(*player, "vid"), QStringLiteral("no"));
        QVERIFY(test::mpvText(*player, "demuxer-lavf-o").contains(QStringLiteral("protocol_whitelist")));
        QVERIFY(test::mpvText(*player, "cache-dir").endsWith(QStringLiteral("cache/player")));
        QVERIFY(player->attachVideoOutput());
        QCOMPARE(test::mpvText(*player, "vo"), QStringLiteral("libmpv"));
        QCOMPARE(test::mpvText(*player, "hwdec"), QStringLiteral("auto"));
        QCOMPARE(test::mpvText(*player, "vid"), QStringLiteral("auto"));
        // Set after creation and awaited, as the screen configures it.
        QVERIFY(test::runTask(player->setPlayerProperty("cache-secs", "30")));
        QVERIFY(!test::runTask(player->setPlayerProperty("no-such-property", "1")));
    }

    // Every option the player is created with is one this libmpv takes
    // (one that it refused would be skipped without a word to the user).
    void everyCreationOptionIsTaken_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        for (const platform::mpv_config::CreationOption &option : platform::mpv_config::creationOptions)
            QTest::newRow(option.name) << QByteArray(option.name) << QByteArray(option.value);
    }
    void everyCreationOptionIsTaken()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        const platform::MpvApi &api = *platform::MediaLibrary::api();
        const platform::MpvHandle core = platform::createMpvCore(api);
        QVERIFY(core);
        const int error = api.set_option_string(core.get(), name.constData(), value.constData());
        QVERIFY2(error >= 0, api.error_string(error));
    }

    void disposedPlayerDoesNothing()
    {
        auto player = newPlayer();
        QVERIFY(open(*player, media(QStringLiteral("/media/vod/filme-0.mp4"))));
        QVERIFY(test::spinUntil([&] { return player->playing(); }, 10000));
        player->dispose();
        QVERIFY(!player->core());
        QVERIFY(!test::runTask(player->seek(1s)));
        QVERIFY(!test::runTask(player->open(media(QStringLiteral("/media/vod/filme-1.mp4")))));
        player->play();
        player->dispose();
    }

    void addressesNeverReachALogLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user info") << "Failed to open http://joao:s3nha@painel.tv:8080/live/1.ts."
                                   << "Failed to open http://...";
        QTest::newRow("path credentials") << "open 'https://painel.tv/live/joao/s3nha/77.m3u8' failed"
                                          << "open 'https://...' failed";
        QTest::newRow("two addresses") << "rtmp://a/b and udp://@239.0.0.1:1234"
                                       << "rtmp://... and udp://...";
        QTest::newRow("no address") << "Failed to recognize file format."
                                    << "Failed to recognize file format.";
    }
    void addressesNeverReachALogLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(platform::redactAddresses(line), shown);
    }

    // The screen's resume rule once libmpv knows the duration (the clip is
    // 30 s long).
    void resumeOnARealCore_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("expectedMs"); // -1: from the start
        QTest::newRow("5 s: from the start") << qint64(5) << qint64(-1);
        QTest::newRow("6 s: at 0:06") << qint64(6) << qint64(6000);
        QTest::newRow("beyond the duration: dropped") << qint64(3600) << qint64(-1);
    }
    void resumeOnARealCore()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, expectedMs);
        PlayerScreenController::Services services;
        services.createPlayer = [](QObject *parent) -> platform::MediaPlayer * {
            return new MpvPlayerController(platform::MediaLibrary::api(), test::silentPlayerOptions(),
                                           parent);
        };
        CatalogItemModel item;
        item.id = 3;
        item.contentType = QStringLiteral("movie");
        CatalogSourceModel source;
        source.id = 0; // nothing to save
        source.streamUrl = media(QStringLiteral("/media/vod/filme-0.mp4"));
        source.positionSeconds = stored;
        PlayerScreenController screen(services);
        screen.setItem(item, source);
        screen.start();
        QVERIFY(test::spinUntil([&] { return screen.state().duration > 0ms; }, 10000));
        QVERIFY(test::spinUntil([&] { return screen.state().position > 0ms; }, 10000));
        QTest::qWait(300);
        const milliseconds at = screen.state().position;
        if (expectedMs < 0)
            QVERIFY2(at < 3s, qPrintable(QString::number(at.count())));
        else
            QVERIFY2(at >= milliseconds(expectedMs) && at < milliseconds(expectedMs) + 3s,
                     qPrintable(QString::number(at.count())));
        QVERIFY(!screen.state().resumePosition);
    }
};

QTEST_GUILESS_MAIN(TestMpvPlayer)
#include "tst_mpv_player.moc"
