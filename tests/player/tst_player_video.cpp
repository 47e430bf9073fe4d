// The video output in a real window under the software renderer: the
// address waits for the render context, a frame of the clip is drawn, the
// render thread draws each frame without waiting for its display time, the
// decoders libmpv lists are read once per library, and
// whichever of the player and its item goes first, the render context is
// freed before the core is destroyed.
#include "support/PlayerScene.h"

#include "platform/media/MpvCore.h"
#include "support/QmlScene.h"

#include <QTest>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

using namespace telvora;
using namespace std::chrono_literals;
using platform::MpvApi;
using platform::MpvPlayerController;
using platform::MpvVideoItem;

namespace {

// libmpv's table with the two releases recorded, in the order they ran (on
// whichever thread ran them).
struct ReleaseLog {
    std::mutex mutex;
    QStringList calls;
    MpvApi real;
    MpvApi recording;

    void add(const char *call)
    {
        const std::lock_guard lock(mutex);
        calls << QString::fromLatin1(call);
    }
    qsizetype count()
    {
        const std::lock_guard lock(mutex);
        return calls.size();
    }
    QStringList taken()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
};

ReleaseLog &releases()
{
    static ReleaseLog log;
    return log;
}

const MpvApi *recordingApi()
{
    ReleaseLog &log = releases();
    log.real = *platform::MediaLibrary::api();
    log.recording = log.real;
    log.recording.render_context_free = [](mpv_render_context *context) {
        releases().add("render_context_free");
        releases().real.render_context_free(context);
    };
    log.recording.terminate_destroy = [](mpv_handle *core) {
        releases().add("terminate_destroy");
        releases().real.terminate_destroy(core);
    };
    return &log.recording;
}

// libmpv's table with the time each render call spent inside libmpv.
struct RenderLog {
    std::mutex mutex;
    std::vector<double> milliseconds;
    MpvApi real;
    MpvApi timing;
};

RenderLog &renders()
{
    static RenderLog log;
    return log;
}

const MpvApi *timingApi()
{
    RenderLog &log = renders();
    log.real = *platform::MediaLibrary::api();
    log.timing = log.real;
    log.timing.render_context_render = [](mpv_render_context *context, mpv_render_param *params) {
        QElapsedTimer spent;
        spent.start();
        const int result = renders().real.render_context_render(context, params);
        const std::lock_guard lock(renders().mutex);
        renders().milliseconds.push_back(double(spent.nsecsElapsed()) / 1e6);
        return result;
    };
    return &log.timing;
}

} // namespace

class TestPlayerVideo : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Standin> m_standin;
    test::QmlScene m_scene;

    QString clip() const { return m_standin->baseUrl() + QStringLiteral("/media/vod/filme-0.mp4"); }
    MpvVideoItem *video() const { return m_scene.root()->findChild<MpvVideoItem *>(QStringLiteral("video")); }
    bool loadVideo()
    {
        return m_scene.load(
            QStringLiteral("Item { MpvVideoItem { objectName: 'video'; anchors.fill: parent } }"),
            QSize(320, 180));
    }
    std::unique_ptr<MpvPlayerController> newPlayer(const MpvApi *api = nullptr) const
    {
        auto player = std::make_unique<MpvPlayerController>(api ? api : platform::MediaLibrary::api(),
                                                            test::silentPlayerOptions());
        player->attachVideoOutput();
        return player;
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

    void theAddressWaitsForTheRenderContext()
    {
        QVERIFY(m_scene.load(QStringLiteral("Item {}"), QSize(320, 180)));
        auto player = newPlayer();
        QVERIFY(player->hasVideoOutput());
        auto opened = std::make_shared<std::optional<bool>>();
        auto run = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        QCoro::Task<> running = run(player->open(clip()), opened);
        // No video item yet, so no render context: libmpv has not seen the
        // address.
        QTest::qWait(800);
        QVERIFY(!opened->has_value());
        QVERIFY(!player->hasRenderContext());
        QVERIFY(!player->playing());

        QVERIFY(loadVideo());
        video()->setPlayer(player.get());
        QVERIFY(test::spinUntil([&] { return opened->has_value(); }, 10000));
        QVERIFY(**opened);
        QVERIFY(test::spinUntil([&] { return video()->frameShown(); }, 15000));
        QVERIFY(test::waitForFrame(m_scene.window()));
        QVERIFY(test::litShare(m_scene.window()->grabWindow()) > 0.3);
        QCOMPARE(player->videoSize(), QSize(640, 360));
    }

    void disposedBeforeTheContextOpensNothing()
    {
        QVERIFY(m_scene.load(QStringLiteral("Item {}"), QSize(320, 180)));
        auto player = newPlayer();
        auto opened = std::make_shared<std::optional<bool>>();
        auto run = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        QCoro::Task<> running = run(player->open(clip()), opened);
        player->dispose();
        QVERIFY(test::spinUntil([&] { return opened->has_value(); }, 3000));
        QVERIFY(!**opened);
        QVERIFY(loadVideo());
        video()->setPlayer(player.get());
        QVERIFY(test::waitForFrame(m_scene.window()));
        QTest::qWait(300);
        QVERIFY(!video()->frameShown());
    }

    void theHardwareSearchIsMadeOncePerRun()
    {
        QVERIFY(loadVideo());
        MpvPlayerController::noHardwareDecoder() = false;
        auto first = newPlayer();
        QCOMPARE(test::mpvText(*first, "hwdec"), QStringLiteral("auto"));
        video()->setPlayer(first.get());
        QVERIFY(test::runTask(first->open(clip())));
        QVERIFY(test::spinUntil([&] { return video()->frameShown(); }, 15000));
        const bool h264 = test::mpvText(*first, "video-format") == QStringLiteral("h264");
        const QString used = test::mpvText(*first, "hwdec-current");
        const bool softwareOnly = h264 && (used.isEmpty() || used == QStringLiteral("no"));
        QCOMPARE(MpvPlayerController::noHardwareDecoder(), softwareOnly);
        auto second = newPlayer();
        QCOMPARE(test::mpvText(*second, "hwdec"),
                 softwareOnly ? QStringLiteral("no") : QStringLiteral("auto"));
        MpvPlayerController::noHardwareDecoder() = false;
    }

    // libmpv hands a frame over ahead of its display time and, left to
    // itself, holds the render call until that time: the scene's thread, and
    // the UI thread waiting to synchronise with it, would stand still for
    // most of every frame while a video plays.
    void framesAreDrawnWithoutWaitingForTheirTime()
    {
        QVERIFY(loadVideo());
        auto player = newPlayer(timingApi());
        video()->setPlayer(player.get());
        QVERIFY(test::runTask(player->open(clip())));
        QVERIFY(test::spinUntil([&] { return video()->frameShown(); }, 15000));
        {
            const std::lock_guard lock(renders().mutex);
            renders().milliseconds.clear();
        }
        // About 36 frames of the 24 fps clip.
        QVERIFY(test::spinUntil([&] { return player->position() >= std::chrono::milliseconds(2500); }, 15000));
        std::vector<double> spent;
        {
            const std::lock_guard lock(renders().mutex);
            spent = renders().milliseconds;
        }
        QVERIFY2(spent.size() >= 12, qPrintable(QStringLiteral("%1 renders").arg(spent.size())));
        std::sort(spent.begin(), spent.end());
        const double median = spent[spent.size() / 2];
        // A frame lasts 41.7 ms; a render of this window takes well under a
        // millisecond here, one that waits for the frame's time most of it.
        QVERIFY2(median < 10.0, qPrintable(QStringLiteral("median render %1 ms").arg(median)));
        player.reset();
        m_scene.load(QStringLiteral("Item {}"), QSize(320, 180));
    }

    void theDecoderListIsReadOncePerLibrary()
    {
        static std::atomic<int> reads{0};
        static MpvApi counting;
        counting = *platform::MediaLibrary::api();
        counting.get_property = [](mpv_handle *core, const char *name, mpv_format format, void *data) {
            if (qstrcmp(name, "decoder-list") == 0)
                ++reads;
            return platform::MediaLibrary::api()->get_property(core, name, format, data);
        };
        reads = 0;
        auto first = newPlayer(&counting);
        auto second = newPlayer(&counting);
        QVERIFY(first->hasVideoOutput());
        QVERIFY(second->hasVideoOutput());
        QCOMPARE(reads.load(), 1);
    }

    void theContextIsFreedBeforeTheCore_data()
    {
        QTest::addColumn<bool>("playerFirst");
        QTest::newRow("the player goes first") << true;
        QTest::newRow("the item goes first") << false;
    }
    void theContextIsFreedBeforeTheCore()
    {
        QFETCH(bool, playerFirst);
        QVERIFY(loadVideo());
        releases().taken();
        auto player = newPlayer(recordingApi());
        video()->setPlayer(player.get());
        QVERIFY(test::runTask(player->open(clip())));
        QVERIFY(test::spinUntil([&] { return video()->frameShown(); }, 15000));
        if (playerFirst) {
            player.reset();
            QVERIFY(test::waitForFrame(m_scene.window()));
            m_scene.load(QStringLiteral("Item {}"), QSize(320, 180));
        } else {
            m_scene.load(QStringLiteral("Item {}"), QSize(320, 180));
            player.reset();
        }
        QVERIFY(test::spinUntil([&] { return releases().count() >= 2; }, 5000));
        QCOMPARE(releases().taken(),
                 QStringList({QStringLiteral("render_context_free"), QStringLiteral("terminate_destroy")}));
    }
};

QTEST_MAIN(TestPlayerVideo)
#include "tst_player_video.moc"
