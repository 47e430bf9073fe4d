// The player screen's logic against fakes: a scripted media player, the
// catalog and playback services, the window and the fake clock. Opening
// order, the resume rule, the controls' timers and messages, every playback
// action and input rule, the progress saves, the next episode and the
// disposal order.
#include "support/PlayerFakes.h"

#include "core/ExitWork.h"
#include "platform/cast/HttpExchange.h"
#include "service/session/SessaoService.h"
#include "support/FakeClock.h"
#include "support/TaskRunner.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace telvora;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::Reply;

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// A store that keeps the session in memory only.
class MemoryStorage : public SessionStorageService
{
public:
    QCoro::Task<std::optional<AuthSessionModel>> read() override { co_return std::nullopt; }
    QCoro::Task<bool> write(AuthSessionModel, std::function<bool()>) override { co_return true; }
    QCoro::Task<> clear() override { co_return; }
};

void signIn(const QString &token)
{
    SessaoService::instance().setStorage(std::make_shared<MemoryStorage>());
    AuthSessionModel session;
    session.accessToken = token;
    test::runTask(SessaoService::instance().save(session));
}

void signOut()
{
    test::runTask(SessaoService::instance().clear());
}

CatalogItemModel title(const QString &type, qint64 id = 7)
{
    CatalogItemModel item;
    item.id = id;
    item.contentType = type;
    item.title = QStringLiteral("Titulo");
    return item;
}

CatalogSourceModel entry(qint64 id = 70, std::optional<qint64> season = 1, std::optional<qint64> episode = 5)
{
    CatalogSourceModel source;
    source.id = id;
    source.itemId = 7;
    source.streamUrl = QStringLiteral("http://127.0.0.1:1/media/vod/episodio-0.mp4");
    source.seasonNumber = season;
    source.episodeNumber = episode;
    source.groupTitle = QStringLiteral("SERIES");
    source.rawTitle = QStringLiteral("Serie S01E05");
    return source;
}

cast::CastDevice receiver(const QString &id, const QString &name,
                          cast::CastProtocol protocol = cast::CastProtocol::chromecast)
{
    return {id, name, protocol, QStringLiteral("10.0.0.7"), 8009, {}};
}

NextEpisodeModel nextOf(const CatalogItemModel &item)
{
    NextEpisodeModel next;
    next.item = item;
    next.source = entry(71, 1, 6);
    next.label = QStringLiteral("T01 E06");
    next.title = QStringLiteral("  ");
    return next;
}

// One player screen over fakes. The clock is installed first, so the
// screen's timers are fake ones.
struct Screen {
    test::FakeClock clock;
    test::FakeWindowService window;
    WindowsPlayerShellService shell{&window};
    std::shared_ptr<test::FakeCatalogService> catalog = std::make_shared<test::FakeCatalogService>();
    std::shared_ptr<test::FakePlaybackService> playback = std::make_shared<test::FakePlaybackService>();
    QPointer<test::FakeMediaPlayer> player;
    test::FakeDiscovery *discovery = nullptr;
    QPointer<cast::CastLibraryService> library;
    std::shared_ptr<test::CastScript> castScript = std::make_shared<test::CastScript>();
    // Every on-screen message shown, in order.
    QStringList messages;
    std::optional<Completion> resetGate;
    int resets = 0;
    std::unique_ptr<PlayerScreenController> screen;

    explicit Screen(const CatalogItemModel &item = title(QStringLiteral("series")),
                    const CatalogSourceModel &source = entry())
    {
        PlayerScreenController::Services s;
        s.catalog = catalog;
        s.playback = playback;
        s.createPlayer = [this](QObject *parent) {
            player = new test::FakeMediaPlayer();
            player->setParent(parent);
            return player.data();
        };
        s.createCast = [this](QObject *parent) {
            discovery = new test::FakeDiscovery();
            PlayerCastService::Options options;
            library = new cast::CastLibraryService({discovery});
            const auto sessions = [script = castScript](const cast::CastDevice &device, QObject *owner) {
                return static_cast<cast::CastSession *>(new test::FakeCastSession(device, script, owner));
            };
            library->setChromecastSessionFactory(sessions);
            library->setDlnaSessionFactory(sessions);
            return new PlayerCastService(library, options, parent);
        };
        s.resetPlaybackWindow = [this]() -> QCoro::Task<> {
            ++resets;
            if (resetGate) {
                Completion gate = *resetGate;
                co_await gate;
            }
        };
        s.shell = &shell;
        s.window = &window;
        screen = std::make_unique<PlayerScreenController>(std::move(s));
        screen->setItem(item, source);
        QObject::connect(screen->session(), &PlayerSessionController::osdChanged, screen->session(), [this] {
            if (!osd().isEmpty())
                messages << osd();
        });
    }
    ~Screen()
    {
        // Sessions still waiting end now, not after the screen.
        if (castScript->disconnectGate)
            castScript->disconnectGate->complete();
        for (auto &[id, gate] : castScript->connectGates)
            gate.complete();
        screen.reset();
        catalog->nextEpisodeCall.endUnanswered();
        playback->saveCall.endUnanswered();
    }

    const PlayerDisplayState &state() const { return screen->state(); }
    // Opened and playing a file of `duration`, at `position`.
    void play(milliseconds duration = 30min, milliseconds position = 0ms)
    {
        screen->start();
        spin();
        player->setPlaying(true);
        player->setBuffering(false);
        player->setDuration(duration);
        player->setPosition(position);
    }
    void spin() { clock.advance(0); }
    // A whole scan of the cast panel that finds `devices`.
    void scan(const QList<cast::CastDevice> &devices)
    {
        screen->cast()->scan();
        clock.advance(PlayerCastController::scanDelayMs);
        discovery->publish(devices);
        clock.advance(13000);
    }
    test::FakeCastSession *castSession() const
    {
        return library ? qobject_cast<test::FakeCastSession *>(library->activeSession()) : nullptr;
    }
    // The tile of the device `id` ({id, name, ..., active, connecting, ...}).
    QVariantMap tile(const QString &id) const
    {
        for (const QVariant &t : screen->cast()->tiles()) {
            if (t.toMap().value(QStringLiteral("id")).toString() == id)
                return t.toMap();
        }
        return {};
    }
    // Scans `devices` and casts to the first one, with the receiver at
    // `remote` of `remoteDuration`.
    void castTo(const QList<cast::CastDevice> &devices, milliseconds remote = 0ms,
                milliseconds remoteDuration = 0ms)
    {
        scan(devices);
        castScript->log.clear();
        castScript->remotePosition = remote;
        castScript->remoteDuration = remoteDuration;
        screen->cast()->start(devices.first().id);
        spin();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        screen->input()->handleKey(key, int(modifiers));
    }
    QString osd() const { return state().osdText.value_or(QString()); }
};

} // namespace

class TestPlayerScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { signIn(QStringLiteral("token-1")); }
    void cleanup() { signOut(); }

    // ---- opening and disposal ---------------------------------------------

    void opensWindowThenConfiguresThenOpens()
    {
        Screen s;
        QVERIFY(!s.state().ready);
        s.resetGate.emplace();
        s.screen->start();
        s.spin();
        QCOMPARE(s.resets, 1);
        QVERIFY(s.player);
        QVERIFY(!s.state().ready);
        QVERIFY(s.player->calls.isEmpty());

        s.resetGate->complete();
        s.spin();
        QVERIFY(s.state().ready);
        QCOMPARE(s.player->calls,
                 QStringList({QStringLiteral("property cache=yes"), QStringLiteral("property cache-secs=30"),
                              QStringLiteral("property demuxer-max-bytes=50MiB"),
                              QStringLiteral("open http://127.0.0.1:1/media/vod/episodio-0.mp4")}));
        // The periodic save runs from the open on.
        s.player->setPosition(12s);
        s.clock.advance(PlayerScreenController::progressSaveMs);
        QCOMPARE(s.playback->saveCall.count(), 1);
    }

    void closingDuringTheWindowResetOpensNoMedia()
    {
        Screen s;
        s.resetGate.emplace();
        s.screen->start();
        s.spin();
        QPointer<test::FakeMediaPlayer> player = s.player;
        s.screen->dispose();
        s.resetGate->complete();
        s.spin();
        QVERIFY(player);
        QVERIFY(player->callsOf(QStringLiteral("open")).isEmpty());
        QVERIFY(player->callsOf(QStringLiteral("property")).isEmpty());
        QCOMPARE(player->calls, QStringList({QStringLiteral("stop"), QStringLiteral("dispose")}));
        QVERIFY(!s.state().ready);
    }

    void disposalReleasesInOrder()
    {
        Screen s;
        s.play(30min, 95s);
        s.window.calls.clear();
        QVERIFY(s.clock.activeTimers() > 0);
        s.screen->dispose();
        // The window keeps full screen; the timers stop; one more save runs
        // on by itself; the player stops, then goes.
        QCOMPARE(
            s.window.calls,
            QStringList({QStringLiteral("setPreventClose(false)"), QStringLiteral("setAlwaysOnTop(false)"),
                         QStringLiteral("setSkipTaskbar(false)"), QStringLiteral("setResizable(true)")}));
        QCOMPARE(s.playback->saveCall.count(), 1);
        QCOMPARE(s.playback->saveCall.args.last(), (test::ProgressArgs{70, 95, 1800}));
        QVERIFY(ExitWork::waitForPending(1s));
        QCOMPARE(s.player->calls.mid(s.player->calls.size() - 2),
                 QStringList({QStringLiteral("stop"), QStringLiteral("dispose")}));
        // Nothing that arrives later changes the state.
        s.player->setPosition(100s);
        s.player->setPlaying(false);
        QCOMPARE(s.state().position, 95s);
        QVERIFY(s.state().playing);
        s.screen->dispose();
        QCOMPARE(s.playback->saveCall.count(), 1);
    }

    void resumeRule_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<qint64>("durationSeconds");
        QTest::addColumn<QStringList>("seeks");

        QTest::newRow("5 s starts at the start")
            << "movie" << qint64(5) << false << qint64(3000) << QStringList();
        QTest::newRow("6 s resumes at 0:06")
            << "movie" << qint64(6) << false << qint64(3000) << QStringList{QStringLiteral("seek 6000")};
        QTest::newRow("an episode resumes")
            << "series" << qint64(600) << false << qint64(3000) << QStringList{QStringLiteral("seek 600000")};
        QTest::newRow("beyond the duration is dropped")
            << "movie" << qint64(3600) << false << qint64(3000) << QStringList();
        QTest::newRow("at the duration is dropped")
            << "movie" << qint64(3000) << false << qint64(3000) << QStringList();
        QTest::newRow("a watched source starts over")
            << "movie" << qint64(600) << true << qint64(3000) << QStringList();
        QTest::newRow("a channel never resumes")
            << "live" << qint64(600) << false << qint64(3000) << QStringList();
    }
    void resumeRule()
    {
        QFETCH(QString, type);
        QFETCH(qint64, stored);
        QFETCH(bool, watched);
        QFETCH(qint64, durationSeconds);
        QFETCH(QStringList, seeks);
        CatalogSourceModel source = entry();
        source.positionSeconds = stored;
        source.isWatched = watched;
        Screen s(title(type), source);
        s.screen->start();
        s.spin();
        // Nothing happens until the duration is known.
        QVERIFY(s.player->callsOf(QStringLiteral("seek")).isEmpty());
        s.player->setDuration(std::chrono::seconds(durationSeconds));
        s.spin();
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), seeks);
        QVERIFY(!s.state().resumePosition);
        if (!seeks.isEmpty())
            QCOMPARE(s.state().position, std::chrono::seconds(stored));
        // Once only.
        s.player->setDuration(std::chrono::seconds(durationSeconds + 1));
        s.spin();
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), seeks);
    }

    void maximiseStateFollowsTheWindowFromFalse()
    {
        Screen s;
        s.window.setMaximized(true);
        s.play();
        QVERIFY(!s.state().maximized);
        QCOMPARE(s.screen->session()->maximized(), false);
        s.window.setMaximized(false);
        s.window.setMaximized(true);
        QVERIFY(s.state().maximized);
        s.window.setMaximized(false);
        QVERIFY(!s.state().maximized);
    }

    // ---- controls, pointer, messages --------------------------------------

    void controlsHideOnlyWhilePlayingWithoutPanel()
    {
        Screen s;
        s.play();
        s.screen->afterFirstFrame();
        s.clock.advance(3999);
        QVERIFY(s.state().controlsVisible);
        s.clock.advance(1);
        QVERIFY(!s.state().controlsVisible);

        // Paused: the controls stay.
        s.screen->pointerMoved(7, 3);
        QVERIFY(s.state().controlsVisible);
        s.player->setPlaying(false);
        s.clock.advance(10000);
        QVERIFY(s.state().controlsVisible);

        // A panel keeps them too, even with a hide already pending.
        s.player->setPlaying(true);
        s.screen->pointerMoved(14, 6);
        s.clock.advance(2000);
        s.screen->togglePanel(PlayerPanel::Diagnostic);
        s.clock.advance(10000);
        QVERIFY(s.state().controlsVisible);
        s.screen->togglePanel(PlayerPanel::Diagnostic);
        QCOMPARE(s.state().panel, PlayerPanel::None);
        s.clock.advance(4000);
        QVERIFY(!s.state().controlsVisible);
    }

    void aRestingPointerLetsTheControlsHide()
    {
        Screen s;
        s.play();
        s.screen->pointerMoved(100, 100);
        s.clock.advance(2000);
        // Hover events repeated at the same place are no movement.
        s.screen->pointerMoved(100, 100);
        s.clock.advance(2000);
        QVERIFY(!s.state().controlsVisible);
        s.screen->pointerMoved(100, 100);
        QVERIFY(!s.state().controlsVisible);
        s.screen->pointerMoved(101, 100);
        QVERIFY(s.state().controlsVisible);
    }

    void aStreamThatFailsSaysSoAndKeepsTheControls()
    {
        Screen s;
        s.screen->start();
        s.spin();
        s.screen->afterFirstFrame();
        s.screen->toggleFullscreen();
        // Asked to play, never started: the player still says buffering.
        s.player->setPlaying(true);
        s.clock.advance(2000);
        QVERIFY(s.state().buffering);
        QCOMPARE(s.screen->session()->failureText(), QString());

        QSignalSpy told(s.screen->session(), &PlayerSessionController::failureTextChanged);
        s.player->setFailed(true);
        QCOMPARE(told.count(), 1);
        QCOMPARE(s.screen->session()->failureText(),
                 QStringLiteral("Nao foi possivel reproduzir este conteudo."));
        QVERIFY(!s.state().buffering);
        // Neither the hide already pending nor a later one hides the controls
        // or the pointer, and the player's buffering stream changes nothing.
        s.clock.advance(10000);
        QVERIFY(s.state().controlsVisible);
        QVERIFY(s.state().cursorVisible);
        s.screen->pointerMoved(40, 40);
        s.player->setBuffering(false);
        s.player->setBuffering(true);
        s.clock.advance(10000);
        QVERIFY(s.state().controlsVisible);
        QVERIFY(s.state().cursorVisible);
        QVERIFY(!s.state().buffering);

        // Another file starting is no longer a failure.
        s.player->setFailed(false);
        QCOMPARE(s.screen->session()->failureText(), QString());
        QVERIFY(s.state().buffering);
        s.player->setBuffering(false);
        s.screen->pointerMoved(41, 40);
        s.clock.advance(4000);
        QVERIFY(!s.state().controlsVisible);
    }

    void pointerHidesOnlyInFullScreenWhilePlaying()
    {
        Screen s;
        s.play();
        s.screen->pointerMoved(21, 9);
        s.clock.advance(5000);
        QVERIFY(s.state().cursorVisible);
        s.screen->toggleFullscreen();
        s.screen->pointerMoved(28, 12);
        s.clock.advance(2999);
        QVERIFY(s.state().cursorVisible);
        s.clock.advance(1);
        QVERIFY(!s.state().cursorVisible);
        s.screen->pointerMoved(35, 15);
        QVERIFY(s.state().cursorVisible);
        s.player->setPlaying(false);
        s.clock.advance(5000);
        QVERIFY(s.state().cursorVisible);
    }

    void messageShowsForItsTimeAndShowsTheControls()
    {
        Screen s;
        s.play();
        s.screen->afterFirstFrame();
        s.clock.advance(4000);
        QVERIFY(!s.state().controlsVisible);
        s.key(Qt::Key_M);
        QCOMPARE(s.osd(), QStringLiteral("Mudo"));
        QCOMPARE(s.state().osdIcon, QStringLiteral("volume_off"));
        // The message shows the controls without a new hide timer.
        QVERIFY(s.state().controlsVisible);
        s.clock.advance(1000);
        s.key(Qt::Key_M);
        QCOMPARE(s.osd(), QStringLiteral("Audio ativado"));
        s.clock.advance(1199);
        QCOMPARE(s.osd(), QStringLiteral("Audio ativado"));
        s.clock.advance(1);
        QVERIFY(!s.state().osdText);
        s.clock.advance(20000);
        QVERIFY(s.state().controlsVisible);
    }

    // ---- actions ----------------------------------------------------------

    void keyboardSeekBursts_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("modifiers");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("seeks");

        const int none = 0;
        QTest::newRow("three rights, one seek")
            << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << QList<int>{none, none, none}
            << qint64(60000) << QStringList{"+10", "+20", "+30"} << QStringList{"seek 90000"};
        QTest::newRow("left then right, no seek")
            << QList<int>{Qt::Key_Left, Qt::Key_Right} << QList<int>{none, none} << qint64(60000)
            << QStringList{"-10", "+0"} << QStringList();
        QTest::newRow("ctrl wins over shift")
            << QList<int>{Qt::Key_Left} << QList<int>{int(Qt::ControlModifier | Qt::ShiftModifier)}
            << qint64(900000) << QStringList{"-300"} << QStringList{"seek 600000"};
        QTest::newRow("shift steps 30 s") << QList<int>{Qt::Key_Right} << QList<int>{int(Qt::ShiftModifier)}
                                          << qint64(0) << QStringList{"+30"} << QStringList{"seek 30000"};
        QTest::newRow("near the end stops at the duration")
            << QList<int>{Qt::Key_Right} << QList<int>{none} << qint64(1795000) << QStringList{"+10"}
            << QStringList{"seek 1800000"};
        QTest::newRow("near the start stops at 0")
            << QList<int>{Qt::Key_Left} << QList<int>{none} << qint64(4000) << QStringList{"-10"}
            << QStringList{"seek 0"};
    }
    void keyboardSeekBursts()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, modifiers);
        QFETCH(qint64, startMs);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, seeks);
        Screen s;
        s.play(30min, milliseconds(startMs));
        QStringList shown;
        for (int i = 0; i < keys.size(); ++i) {
            s.key(keys[i], Qt::KeyboardModifiers::fromInt(modifiers[i]));
            shown << s.osd();
            QVERIFY(s.state().draggingSeek);
            // Position updates wait while the burst runs.
            s.player->setPosition(milliseconds(startMs + 1000));
            QCOMPARE(s.state().position, milliseconds(startMs));
            s.clock.advance(500);
        }
        QCOMPARE(shown, messages);
        QVERIFY(s.player->callsOf(QStringLiteral("seek")).isEmpty());
        s.clock.advance(20);
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), seeks);
        QVERIFY(!s.state().draggingSeek);
        if (!seeks.isEmpty()) {
            const qint64 target = seeks.first().mid(5).toLongLong();
            QCOMPARE(s.state().position, milliseconds(target));
            QCOMPARE(s.state().seekPreview, milliseconds(target));
        }
        s.player->setPosition(milliseconds(startMs + 5000));
        QCOMPARE(s.state().position, milliseconds(startMs + 5000));
    }

    void digitJumps()
    {
        Screen s;
        s.screen->start();
        s.spin();
        s.key(Qt::Key_5);
        QVERIFY(s.player->callsOf(QStringLiteral("seek")).isEmpty());
        s.player->setDuration(40min);
        s.key(Qt::Key_5);
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), QStringList{"seek 1200000"});
        QCOMPARE(s.osd(), QStringLiteral("20:00"));
        QCOMPARE(s.state().osdIcon, QStringLiteral("schedule"));
        s.key(Qt::Key_0);
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")).last(), QStringLiteral("seek 0"));
        // The numeric keypad does not count.
        s.key(Qt::Key_9, Qt::KeypadModifier);
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")).size(), 2);
    }

    void aDigitDuringABurstEndsItsPreview()
    {
        Screen s;
        s.play(40min, 60s);
        s.key(Qt::Key_Right);
        QVERIFY(s.state().draggingSeek);
        s.key(Qt::Key_5);
        s.clock.advance(1000);
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), QStringList{"seek 1200000"});
        QVERIFY(!s.state().draggingSeek);
        s.player->setPosition(1201s);
        QCOMPARE(s.state().position, 1201s);
    }

    void liveRefusesSeeks()
    {
        Screen s(title(QStringLiteral("live")), entry(70, std::nullopt, std::nullopt));
        s.play(0ms, 5s);
        QVERIFY(s.screen->live());
        QCOMPARE(s.screen->positionLabel(), QStringLiteral("AO VIVO"));
        QCOMPARE(s.screen->durationLabel(), QStringLiteral("LIVE"));
        s.key(Qt::Key_Right);
        QCOMPARE(s.osd(), QStringLiteral("Seek indisponivel ao vivo"));
        QCOMPARE(s.state().osdIcon, QStringLiteral("fiber_manual_record"));
        QVERIFY(!s.state().draggingSeek);
        s.screen->seekRelative(10);
        s.key(Qt::Key_5);
        s.screen->input()->dragStarted(100, 100);
        s.screen->input()->dragMoved(400, 100);
        s.screen->input()->dragEnded();
        s.screen->seekBarReleased(1000);
        s.clock.advance(1000);
        QVERIFY(s.player->callsOf(QStringLiteral("seek")).isEmpty());
    }

    void volumeAndMute_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("volumeCall");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");

        QTest::newRow("up at 98") << 98.0 << int(Qt::Key_Up) << "volume 100"
                                  << "Volume 100%"
                                  << "volume_up";
        QTest::newRow("down at 3") << 3.0 << int(Qt::Key_Down) << "volume 0"
                                   << "Volume 0%"
                                   << "volume_off";
        QTest::newRow("down at 50") << 50.0 << int(Qt::Key_Down) << "volume 45"
                                    << "Volume 45%"
                                    << "volume_up";
    }
    void volumeAndMute()
    {
        QFETCH(double, start);
        QFETCH(int, key);
        QFETCH(QString, volumeCall);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        Screen s;
        s.play();
        s.player->setVolumeStream(start);
        s.key(key);
        QCOMPARE(s.player->callsOf(QStringLiteral("volume")).last(), volumeCall);
        QCOMPARE(s.osd(), message);
        QCOMPARE(s.state().osdIcon, icon);
        QVERIFY(!s.state().muted);
    }

    void unmuteRestoresTheLastAudibleVolume()
    {
        Screen s;
        s.play();
        s.player->setVolumeStream(40);
        s.key(Qt::Key_Down);
        for (int i = 0; i < 8; ++i) {
            s.player->setVolumeStream(s.player->volume() - 5);
            s.key(Qt::Key_Down);
        }
        s.player->setVolumeStream(0);
        QVERIFY(!s.state().muted);
        QCOMPARE(s.state().volumeBeforeMute, 5.0);
        QVERIFY(s.screen->shownMuted());
        s.key(Qt::Key_M);
        QVERIFY(s.state().muted);
        QCOMPARE(s.player->callsOf(QStringLiteral("volume")).last(), QStringLiteral("volume 0"));
        s.key(Qt::Key_M);
        QVERIFY(!s.state().muted);
        QCOMPARE(s.player->callsOf(QStringLiteral("volume")).last(), QStringLiteral("volume 5"));
        // A volume above 0 always unmutes.
        s.key(Qt::Key_M);
        s.screen->setVolume(30);
        QVERIFY(!s.state().muted);
    }

    void speed_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key"); // 0: the speed button
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("message");

        QTest::newRow("[ at 0.5 stays") << 0.5 << int(Qt::Key_BracketLeft) << 0.5 << "0.50x";
        QTest::newRow("] from 1") << 1.0 << int(Qt::Key_BracketRight) << 1.25 << "1.25x";
        QTest::newRow("] at 2 stays") << 2.0 << int(Qt::Key_BracketRight) << 2.0 << "2x";
        QTest::newRow("button after 2 goes to 0.5") << 2.0 << 0 << 0.5 << "0.50x";
        QTest::newRow("button from 1.1 goes to 1.25") << 1.1 << 0 << 1.25 << "1.25x";
        QTest::newRow("button from 1 goes to 1.25") << 1.0 << 0 << 1.25 << "1.25x";
    }
    void speed()
    {
        QFETCH(double, start);
        QFETCH(int, key);
        QFETCH(double, speed);
        QFETCH(QString, message);
        Screen s;
        s.play();
        s.screen->session()->update([start](PlayerDisplayState &st) { st.speed = start; });
        if (key)
            s.key(key);
        else
            s.screen->cycleSpeed();
        QCOMPARE(s.state().speed, speed);
        QCOMPARE(s.player->callsOf(QStringLiteral("rate")).last(), QStringLiteral("rate %1").arg(speed));
        QCOMPARE(s.osd(), message);
        QCOMPARE(s.state().osdIcon, QStringLiteral("speed"));
    }

    void fullScreenMaximiseAndEscape()
    {
        Screen s;
        s.play();
        s.key(Qt::Key_F);
        QVERIFY(s.state().fullscreen);
        QVERIFY(s.window.state.fullScreen);
        QCOMPARE(s.osd(), QStringLiteral("Fullscreen"));
        s.key(Qt::Key_Return, Qt::AltModifier);
        QVERIFY(!s.state().fullscreen);
        QCOMPARE(s.osd(), QStringLiteral("Janela"));
        s.key(Qt::Key_Return); // Enter alone is not the player's
        QVERIFY(!s.state().fullscreen);

        s.screen->toggleMaximize();
        QVERIFY(s.state().maximized);
        QCOMPARE(s.osd(), QStringLiteral("Maximizado"));
        s.screen->toggleMaximize();
        QVERIFY(!s.state().maximized);
        QCOMPARE(s.osd(), QStringLiteral("Janela restaurada"));

        // Escape in full screen leaves it, and the player at once.
        s.key(Qt::Key_F);
        QSignalSpy finished(s.screen.get(), &PlayerScreenController::finished);
        s.key(Qt::Key_Escape);
        QVERIFY(!s.window.state.fullScreen);
        QVERIFY(!s.state().fullscreen);
        QVERIFY(finished.wait(1000) || finished.count() == 1);
    }

    void closingInFullScreenKeepsIt()
    {
        Screen s;
        s.play(30min, 10s);
        s.key(Qt::Key_F);
        QSignalSpy finished(s.screen.get(), &PlayerScreenController::finished);
        s.screen->closePlayer();
        s.spin();
        QCOMPARE(finished.count(), 1);
        s.screen->dispose();
        QVERIFY(s.window.state.fullScreen);
    }

    void wheel_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("volumes");
        QTest::addColumn<QStringList>("seeks");

        QTest::newRow("up: louder") << QList<int>{120} << 0 << QStringList{"volume 55"} << QStringList();
        QTest::newRow("down: quieter") << QList<int>{-120} << 0 << QStringList{"volume 45"} << QStringList();
        QTest::newRow("shift down: 30 s ahead")
            << QList<int>{-120} << int(Qt::ShiftModifier) << QStringList() << QStringList{"seek 630000"};
        QTest::newRow("shift up: 30 s back")
            << QList<int>{120} << int(Qt::ShiftModifier) << QStringList() << QStringList{"seek 570000"};
        QTest::newRow("sideways: nothing") << QList<int>{0} << 0 << QStringList() << QStringList();
        QTest::newRow("touchpad fractions make one notch")
            << QList<int>{40, 40, 30, 30} << 0 << QStringList{"volume 55"} << QStringList();
        QTest::newRow("a turn back starts afresh")
            << QList<int>{60, -60, -60} << 0 << QStringList{"volume 45"} << QStringList();
    }
    void wheel()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(int, modifiers);
        QFETCH(QStringList, volumes);
        QFETCH(QStringList, seeks);
        Screen s;
        s.play(30min, 600s);
        s.player->setVolumeStream(50);
        for (int d : deltas)
            s.screen->input()->wheel(d, modifiers);
        s.spin();
        QCOMPARE(s.player->callsOf(QStringLiteral("volume")), volumes);
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), seeks);
    }

    void horizontalDrag()
    {
        Screen s;
        s.play(30min, 60s);
        s.screen->input()->dragStarted(300, 200);
        s.screen->input()->dragMoved(309, 200);
        QVERIFY(!s.state().draggingSeek);
        s.screen->input()->dragMoved(400, 250);
        QVERIFY(s.state().draggingSeek);
        QCOMPARE(s.state().seekPreview, 62s);
        QCOMPARE(s.screen->seekPreviewText(), QStringLiteral("Ir para 1:02"));
        s.player->setPosition(61s);
        QCOMPARE(s.state().position, 60s);
        s.screen->input()->dragEnded();
        s.spin();
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), QStringList{"seek 62000"});
        QVERIFY(!s.state().draggingSeek);
    }

    void seekBarThumbIsNotPulledBack()
    {
        Screen s;
        s.play(30min, 60s);
        s.screen->seekBarMoved(600000.4);
        QCOMPARE(s.state().position, 600000ms);
        s.player->setPosition(61s);
        QCOMPARE(s.state().position, 600000ms);
        s.screen->seekBarReleased(600000);
        s.spin();
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), QStringList{"seek 600000"});
        s.player->setPosition(601s);
        QCOMPARE(s.state().position, 601s);
    }

    void refusedSeekShowsNoMessage()
    {
        Screen s;
        s.play(30min, 60s);
        s.player->refuseSeeks = true;
        s.screen->seekRelative(10);
        s.spin();
        QVERIFY(!s.state().osdText);
        s.player->refuseSeeks = false;
        s.screen->seekRelative(-10);
        s.spin();
        QCOMPARE(s.osd(), QStringLiteral("-10 segundos"));
        QCOMPARE(s.state().osdIcon, QStringLiteral("replay"));
    }

    void panels()
    {
        Screen s;
        s.play(30min, 65s);
        s.key(Qt::Key_D);
        QCOMPARE(s.state().panel, PlayerPanel::Diagnostic);
        const QVariantList lines = s.screen->diagnosticLines();
        QCOMPARE(lines.first().toMap().value(QStringLiteral("value")).toString(), QStringLiteral("1:05"));
        s.key(Qt::Key_Q);
        QCOMPARE(s.state().panel, PlayerPanel::Quality);
        s.screen->chooseQuality(QStringLiteral("720p"));
        QCOMPARE(s.osd(), QStringLiteral("720p pendente"));
        s.screen->chooseQuality(QStringLiteral("Auto"));
        QCOMPARE(s.osd(), QStringLiteral("Qualidade automatica"));
        s.key(Qt::Key_Q);
        QCOMPARE(s.state().panel, PlayerPanel::None);
    }

    void castPanelScans()
    {
        Screen s;
        s.play();
        s.screen->cast()->openPanel();
        QCOMPARE(s.state().panel, PlayerPanel::Cast);
        QVERIFY(!s.state().castScanning);
        s.clock.advance(PlayerCastController::scanDelayMs);
        QVERIFY(s.state().castScanning);
        QCOMPARE(s.discovery->starts, 0);
        s.clock.advance(PlayerCastController::scanDelayMs);
        QCOMPARE(s.discovery->starts, 1);
        cast::CastDevice b{QStringLiteral("id-b"), QStringLiteral("b"), cast::CastProtocol::dlna,
                           QStringLiteral("10.0.0.2")};
        cast::CastDevice a{QStringLiteral("id-a"), QStringLiteral("A"), cast::CastProtocol::chromecast,
                           QStringLiteral("10.0.0.3")};
        s.discovery->publish({b, a});
        // A scan takes its whole window; tapping the tile meanwhile does
        // nothing.
        s.screen->cast()->scan();
        s.clock.advance(13000);
        QVERIFY(!s.state().castScanning);
        QCOMPARE(s.discovery->starts, 1);
        const QVariantList tiles = s.screen->cast()->tiles();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("A"));
        QCOMPARE(tiles.at(0).toMap().value(QStringLiteral("brand")).toString(), QStringLiteral("Chromecast"));
        QCOMPARE(tiles.at(1).toMap().value(QStringLiteral("brand")).toString(), QStringLiteral("DLNA/UPnP"));

        // An empty scan says so.
        s.screen->cast()->scan();
        s.clock.advance(13000 + 2 * PlayerCastController::scanDelayMs);
        QVERIFY(s.state().castDevices.isEmpty());
        QCOMPARE(s.osd(), QStringLiteral("Nenhum dispositivo encontrado"));
    }

    // ---- casting -------------------------------------------------------------

    void castTilesFollowAStartAndADisconnection()
    {
        Screen s;
        s.play(30min, 95s);
        s.scan({receiver(QStringLiteral("id-a"), QStringLiteral("Sala")),
                receiver(QStringLiteral("id-b"), QStringLiteral("Quarto"))});
        s.castScript->connectGates[QStringLiteral("id-a")] = Completion();
        s.castScript->remotePosition = 96s;
        s.castScript->remoteDuration = 30min;

        s.screen->cast()->start(QStringLiteral("id-a"));
        s.spin();
        QCOMPARE(s.state().connectingCastDeviceId, std::optional<QString>(QStringLiteral("id-a")));
        QVERIFY(s.tile(QStringLiteral("id-a")).value(QStringLiteral("connecting")).toBool());
        QVERIFY(s.tile(QStringLiteral("id-b")).value(QStringLiteral("busy")).toBool());
        // A second tap while connecting, on either tile, starts nothing.
        s.screen->cast()->start(QStringLiteral("id-b"));
        s.screen->cast()->start(QStringLiteral("id-a"));
        s.spin();
        QCOMPARE(s.castScript->log, QStringList({QStringLiteral("connect id-a")}));

        s.castScript->connectGates[QStringLiteral("id-a")].complete();
        s.spin();
        QVERIFY(s.state().activeCastDevice);
        QCOMPARE(s.state().activeCastDevice->id, QStringLiteral("id-a"));
        QVERIFY(!s.state().connectingCastDeviceId);
        QCOMPARE(s.osd(), QStringLiteral("Transmitindo em Sala"));
        QCOMPARE(s.player->callsOf(QStringLiteral("pause")).size(), 1);
        const QVariantMap active = s.tile(QStringLiteral("id-a"));
        QVERIFY(active.value(QStringLiteral("active")).toBool());
        QVERIFY(!active.value(QStringLiteral("busy")).toBool());
        QVERIFY(!s.tile(QStringLiteral("id-b")).value(QStringLiteral("active")).toBool());

        // What the receiver was given.
        QVERIFY(s.castScript->loaded);
        QCOMPARE(s.castScript->loaded->url, s.screen->source().streamUrl);
        QCOMPARE(s.castScript->loaded->title, QStringLiteral("S01E05"));
        QCOMPARE(s.castScript->loaded->startPosition, std::optional<std::chrono::seconds>(95s));

        // While casting the scan tile does nothing and reopening the panel
        // shows the last scan's devices without scanning.
        const int starts = s.discovery->starts;
        s.screen->cast()->scan();
        s.screen->closePanel();
        s.screen->cast()->openPanel();
        s.clock.advance(PlayerCastController::scanDelayMs * 2);
        QCOMPARE(s.discovery->starts, starts);
        QVERIFY(!s.state().castScanning);
        QCOMPARE(s.screen->cast()->tiles().size(), 2);

        // The badge: disconnecting, then local playback, paused.
        s.castScript->disconnectGate.emplace();
        s.screen->cast()->stop();
        s.spin();
        QCOMPARE(s.state().disconnectingCastDeviceId, std::optional<QString>(QStringLiteral("id-a")));
        QVERIFY(s.tile(QStringLiteral("id-a")).value(QStringLiteral("disconnecting")).toBool());
        // The lock holds during the disconnection.
        s.screen->cast()->start(QStringLiteral("id-b"));
        s.screen->cast()->stop();
        s.spin();
        QCOMPARE(s.castScript->log.filter(QStringLiteral("connect id-b")).size(), 0);
        QCOMPARE(s.castScript->log.filter(QStringLiteral("disconnect")).size(), 1);

        s.castScript->disconnectGate->complete();
        s.castScript->disconnectGate.reset();
        s.spin();
        QVERIFY(!s.state().activeCastDevice);
        QVERIFY(!s.state().disconnectingCastDeviceId);
        QVERIFY(!s.state().castDiagnostic);
        QCOMPARE(s.osd(), QStringLiteral("Cast desconectado"));
        // Our own disconnection is not the receiver's.
        QVERIFY(!s.messages.contains(QStringLiteral("Cast desconectado na TV")));
        QVERIFY(s.player->callsOf(QStringLiteral("play")).isEmpty());
        // No more checks nor readings.
        s.castScript->log.clear();
        s.clock.advance(PlayerCastController::probeMs * 2);
        QVERIFY(s.castScript->log.isEmpty());
        QVERIFY(!s.state().castDiagnostic);
    }

    void whatACastStartSends_data()
    {
        QTest::addColumn<QString>("poster");
        QTest::addColumn<QString>("backdrop");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<QString>("image");
        QTest::addColumn<qint64>("startSeconds"); // -1: none

        QTest::newRow("poster") << "http://img/p.jpg"
                                << "http://img/b.jpg" << qint64(61900) << "http://img/p.jpg" << qint64(61);
        QTest::newRow("backdrop without a poster")
            << ""
            << "http://img/b.jpg" << qint64(5000) << "http://img/b.jpg" << qint64(5);
        QTest::newRow("from the start") << "http://img/p.jpg"
                                        << "" << qint64(0) << "http://img/p.jpg" << qint64(-1);
    }

    void whatACastStartSends()
    {
        QFETCH(QString, poster);
        QFETCH(QString, backdrop);
        QFETCH(qint64, positionMs);
        QFETCH(QString, image);
        QFETCH(qint64, startSeconds);
        CatalogItemModel item = title(QStringLiteral("movie"));
        if (!poster.isEmpty())
            item.posterUrl = poster;
        if (!backdrop.isEmpty())
            item.backdropUrl = backdrop;
        CatalogSourceModel source = entry(70, std::nullopt, std::nullopt);
        source.episodeTitle = QStringLiteral("Versao estendida");
        Screen s(item, source);
        s.play(2h, milliseconds(positionMs));
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala"))});
        QVERIFY(s.castScript->loaded);
        QCOMPARE(s.castScript->loaded->imageUrl, image);
        QCOMPARE(s.castScript->loaded->title, QStringLiteral("Versao estendida"));
        if (startSeconds < 0)
            QVERIFY(!s.castScript->loaded->startPosition);
        else
            QCOMPARE(s.castScript->loaded->startPosition, std::optional<std::chrono::seconds>(startSeconds));
    }

    void aFailedStartShowsNoAddress_data()
    {
        QTest::addColumn<bool>("atConnect");
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("shown");

        const QString address = QStringLiteral(
            "http://joao:segredo@painel.example:8080/live/joao/segredo/9.ts");
        QTest::newRow("receiver detail after the kind")
            << false
            << std::make_exception_ptr(cast::CastError(
                   QStringLiteral("O receptor nao carregou a midia: LOAD_FAILED (%1)").arg(address)))
            << "Falha no cast: O receptor nao carregou a midia (Sala)";
        QTest::newRow("renderer refusal")
            << false
            << std::make_exception_ptr(cast::CastError(
                   QStringLiteral("SetAVTransportURI recusado: UPnP 716 %1 not found").arg(address)))
            << "Falha no cast: SetAVTransportURI recusado (Sala)";
        QTest::newRow("an address in the kind itself")
            << true << std::make_exception_ptr(cast::CastError(QStringLiteral("Falha ao abrir ") + address))
            << "Falha no cast: Falha ao abrir http://... (Sala)";
        QTest::newRow("connection time-out")
            << true
            << std::make_exception_ptr(cast::HttpError(cast::HttpError::Kind::connectTimeout,
                                                       QStringLiteral("Timeout ao conectar")))
            << "Falha no cast: Timeout ao conectar (Sala)";
        QTest::newRow("not the library's")
            << true << std::make_exception_ptr(std::runtime_error(address.toStdString()))
            << "Falha no cast: Ocorreu um erro inesperado no aplicativo. (Sala)";
    }

    void aFailedStartShowsNoAddress()
    {
        QFETCH(bool, atConnect);
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, shown);
        CatalogSourceModel source = entry();
        source.streamUrl = QStringLiteral("http://joao:segredo@painel.example:8080/live/joao/segredo/9.ts");
        Screen s(title(QStringLiteral("series")), source);
        s.play(30min, 20s);
        if (atConnect)
            s.castScript->connectErrors[QStringLiteral("id-a")] = error;
        else
            s.castScript->loadError = error;
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala"))});
        QCOMPARE(s.osd(), shown);
        QVERIFY(!s.osd().contains(QStringLiteral("segredo")));
        QVERIFY(!s.osd().contains(QStringLiteral("painel")));
        QVERIFY(!s.state().connectingCastDeviceId);
        QVERIFY(!s.state().activeCastDevice);
        QVERIFY(s.player->callsOf(QStringLiteral("pause")).isEmpty());
        // The tiles are free again.
        QVERIFY(!s.tile(QStringLiteral("id-a")).value(QStringLiteral("busy")).toBool());
    }

    void receiverStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ends");
        QTest::newRow("paused") << int(cast::SessionState::paused) << false;
        QTest::newRow("buffering") << int(cast::SessionState::buffering) << false;
        QTest::newRow("idle") << int(cast::SessionState::idle) << false;
        QTest::newRow("disconnected") << int(cast::SessionState::disconnected) << true;
    }

    void receiverStatuses()
    {
        QFETCH(int, status);
        QFETCH(bool, ends);
        Screen s;
        s.play(30min, 40s);
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala"))}, 41s, 30min);
        QVERIFY(s.state().castDiagnostic);
        s.castSession()->report(cast::SessionState(status));
        s.spin();
        QCOMPARE(!s.state().activeCastDevice, ends);
        if (ends) {
            QCOMPARE(s.osd(), QStringLiteral("Cast desconectado na TV"));
            QVERIFY(!s.state().castDiagnostic);
            QCOMPARE(s.state().castWatchdogFailures, 0);
            // The seek bar keeps the receiver's last position.
            QCOMPARE(s.state().position, milliseconds(41s));
            s.castScript->log.clear();
            s.clock.advance(PlayerCastController::probeMs);
            QVERIFY(s.castScript->log.isEmpty());
        } else {
            QCOMPARE(s.osd(), QStringLiteral("Transmitindo em Sala"));
        }
    }

    void watchdog_data()
    {
        QTest::addColumn<QList<bool>>("checks"); // alive at each 6 s check
        QTest::addColumn<int>("endsAtCheck");    // 0: keeps casting
        QTest::addColumn<int>("failuresAfter");

        QTest::newRow("all good") << QList<bool>{true, true, true} << 0 << 0;
        QTest::newRow("two misses in a row") << QList<bool>{true, false, false} << 3 << 0;
        QTest::newRow("a good check resets") << QList<bool>{false, true, false, true} << 0 << 0;
        QTest::newRow("one miss counts") << QList<bool>{true, false} << 0 << 1;
    }

    void watchdog()
    {
        QFETCH(QList<bool>, checks);
        QFETCH(int, endsAtCheck);
        QFETCH(int, failuresAfter);
        Screen s;
        s.play(30min, 40s);
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala"))}, 41s, 30min);
        QPointer<test::FakeCastSession> session = s.castSession();
        QVERIFY(session);
        for (int i = 0; i < checks.size(); ++i) {
            // A miss: the session went without a word (for a DLNA renderer,
            // a STOPPED transport).
            session->setQuietState(checks.at(i) ? cast::SessionState::playing
                                                : cast::SessionState::disconnected);
            s.clock.advance(PlayerCastController::watchdogMs - 1);
            QVERIFY(s.state().activeCastDevice);
            s.clock.advance(1);
            if (endsAtCheck == i + 1) {
                QVERIFY(!s.state().activeCastDevice);
                QCOMPARE(s.osd(), QStringLiteral("Cast desconectado na TV"));
                // The cast service is not asked to disconnect.
                QVERIFY(s.castScript->log.filter(QStringLiteral("disconnect")).isEmpty());
                return;
            }
            QVERIFY(s.state().activeCastDevice);
        }
        QVERIFY(endsAtCheck == 0);
        QCOMPARE(s.state().castWatchdogFailures, failuresAfter);
    }

    void readingsMoveTheSeekBarAndTheSaves()
    {
        Screen s;
        s.play(30min, 40s);
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala"))}, 5min, 42min);
        // One reading at once.
        QVERIFY(s.state().castDiagnostic);
        QCOMPARE(s.state().position, milliseconds(5min));
        QCOMPARE(s.state().duration, milliseconds(42min));
        QCOMPARE(s.screen->positionLabel(), QStringLiteral("5:00"));
        // The local player's stream no longer moves it.
        s.player->setPosition(41s);
        QCOMPARE(s.state().position, milliseconds(5min));

        s.castScript->remotePosition = 5min + 15s;
        s.clock.advance(PlayerCastController::probeMs - 1);
        QCOMPARE(s.state().position, milliseconds(5min));
        s.clock.advance(1);
        QCOMPARE(s.state().position, milliseconds(5min + 15s));
        // A reading without progress keeps the last position.
        s.castScript->remotePosition = 0ms;
        s.castScript->remoteDuration = 0ms;
        s.clock.advance(PlayerCastController::probeMs);
        QVERIFY(s.state().castDiagnostic);
        QVERIFY(!s.state().castDiagnostic->progressReadable);
        QCOMPARE(s.state().position, milliseconds(5min + 15s));
        QCOMPARE(s.state().duration, milliseconds(42min));

        // The periodic save records the receiver's progress.
        const int saves = s.playback->saveCall.count();
        s.clock.advance(PlayerScreenController::progressSaveMs);
        QVERIFY(s.playback->saveCall.count() > saves);
        QCOMPARE(s.playback->saveCall.args.last().positionSeconds, 315);
        QCOMPARE(s.playback->saveCall.args.last().durationSeconds, 42 * 60);
    }

    void switchingReceivers_data()
    {
        QTest::addColumn<bool>("newOneFails");
        QTest::newRow("the new one connects") << false;
        QTest::newRow("the new one fails") << true;
    }

    void switchingReceivers()
    {
        QFETCH(bool, newOneFails);
        Screen s;
        s.play(30min, 40s);
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala")),
                  receiver(QStringLiteral("id-b"), QStringLiteral("Quarto")),
                  receiver(QStringLiteral("id-c"), QStringLiteral("Cozinha"))},
                 41s, 30min);
        QCOMPARE(s.state().activeCastDevice->id, QStringLiteral("id-a"));
        s.castScript->connectGates[QStringLiteral("id-b")] = Completion();
        if (newOneFails)
            s.castScript->connectErrors[QStringLiteral("id-b")] = std::make_exception_ptr(
                cast::CastError(QStringLiteral("Nao foi possivel conectar ao receptor: recusado")));
        s.messages.clear();

        s.screen->cast()->start(QStringLiteral("id-b"));
        s.spin();
        // The library ended the old session; the start still holds the lock.
        QVERIFY(s.castScript->log.contains(QStringLiteral("disconnect id-a")));
        QCOMPARE(s.state().connectingCastDeviceId, std::optional<QString>(QStringLiteral("id-b")));
        // Long enough for two checks and a reading of the old cast.
        s.clock.advance(PlayerCastController::probeMs);
        QCOMPARE(s.state().connectingCastDeviceId, std::optional<QString>(QStringLiteral("id-b")));
        s.screen->cast()->start(QStringLiteral("id-c"));
        s.spin();
        QVERIFY(!s.castScript->log.contains(QStringLiteral("connect id-c")));
        QVERIFY(!s.messages.contains(QStringLiteral("Cast desconectado na TV")));

        s.castScript->connectGates[QStringLiteral("id-b")].complete();
        s.spin();
        QVERIFY(!s.state().connectingCastDeviceId);
        if (newOneFails) {
            // The old session is gone with the switch.
            QVERIFY(!s.state().activeCastDevice);
            QVERIFY(!s.state().castDiagnostic);
            QCOMPARE(s.osd(),
                     QStringLiteral("Falha no cast: Nao foi possivel conectar ao receptor (Quarto)"));
        } else {
            QCOMPARE(s.state().activeCastDevice->id, QStringLiteral("id-b"));
            QCOMPARE(s.osd(), QStringLiteral("Transmitindo em Quarto"));
            // The new cast is followed: its receiver's end ends it.
            s.castSession()->report(cast::SessionState::disconnected);
            s.spin();
            QVERIFY(!s.state().activeCastDevice);
            QCOMPARE(s.osd(), QStringLiteral("Cast desconectado na TV"));
        }
        QCOMPARE(s.messages.count(QStringLiteral("Cast desconectado na TV")), newOneFails ? 0 : 1);
    }

    void leavingWhileCasting()
    {
        Screen s;
        s.play(30min, 40s);
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala"))}, 10min, 30min);
        QSignalSpy finished(s.screen.get(), &PlayerScreenController::finished);
        PlaybackProgressModel saved;
        saved.positionSeconds = 720;
        s.playback->saveCall.answer = [saved](const test::ProgressArgs &) {
            return Reply<PlaybackProgressModel>::ready(saved);
        };
        const int saves = s.playback->saveCall.count();
        s.castScript->remotePosition = 12min;
        s.screen->closePlayer();
        s.spin();
        // Read once, saved at the receiver's position, disconnected.
        QCOMPARE(s.playback->saveCall.count(), saves + 1);
        QCOMPARE(s.playback->saveCall.args.last().positionSeconds, 720);
        QVERIFY(s.castScript->log.contains(QStringLiteral("disconnect id-a")));
        // The empty result, even though the save succeeded.
        QCOMPARE(finished.count(), 1);
        const auto result = variantValue<PlayerResult>(finished.first().first());
        QVERIFY(result);
        QVERIFY(!result->progress);
        test::spinUntil([] { return ExitWork::pending() == 0; }, 5000);
    }

    void disposedWhileConnecting()
    {
        Screen s;
        s.play(30min, 40s);
        s.castScript->connectGates[QStringLiteral("id-a")] = Completion();
        s.castTo({receiver(QStringLiteral("id-a"), QStringLiteral("Sala"))});
        QVERIFY(s.state().connectingCastDeviceId);
        s.screen->dispose();
        s.castScript->connectGates[QStringLiteral("id-a")].complete();
        s.spin();
        QVERIFY(!s.state().activeCastDevice);
        QVERIFY(!s.messages.contains(QStringLiteral("Transmitindo em Sala")));
        test::spinUntil([] { return ExitWork::pending() == 0; }, 5000);
    }

    void nothingReactsBeforeReady()
    {
        Screen s;
        s.resetGate.emplace();
        s.screen->start();
        s.spin();
        QVERIFY(!s.screen->input()->handleKey(Qt::Key_Space, 0));
        s.screen->input()->wheel(120, 0);
        QVERIFY(s.player->calls.isEmpty());
        s.resetGate->complete();
        s.spin();
        QVERIFY(s.screen->input()->handleKey(Qt::Key_Space, 0));
        QVERIFY(!s.screen->input()->handleKey(Qt::Key_A, 0));
    }

    // ---- progress ---------------------------------------------------------

    void whatASaveSends_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("sourceId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("saves");
        QTest::addColumn<qint64>("savedPosition");
        QTest::addColumn<qint64>("savedDuration");

        QTest::newRow("0.9 s saves nothing")
            << "movie" << qint64(70) << true << qint64(900) << qint64(60000) << 0 << qint64(0) << qint64(0);
        QTest::newRow("1.0 s saves 1")
            << "movie" << qint64(70) << true << qint64(1000) << qint64(60000) << 1 << qint64(1) << qint64(60);
        QTest::newRow("fractions dropped") << "movie" << qint64(70) << true << qint64(61999) << qint64(125900)
                                           << 1 << qint64(61) << qint64(125);
        QTest::newRow("source 0 never saved")
            << "movie" << qint64(0) << true << qint64(5000) << qint64(60000) << 0 << qint64(0) << qint64(0);
        QTest::newRow("no session, no save")
            << "movie" << qint64(70) << false << qint64(5000) << qint64(60000) << 0 << qint64(0) << qint64(0);
        QTest::newRow("a channel sends no duration")
            << "live" << qint64(70) << true << qint64(5000) << qint64(60000) << 1 << qint64(5) << qint64(0);
        QTest::newRow("unknown duration sends 0")
            << "movie" << qint64(70) << true << qint64(5000) << qint64(0) << 1 << qint64(5) << qint64(0);
    }
    void whatASaveSends()
    {
        QFETCH(QString, type);
        QFETCH(qint64, sourceId);
        QFETCH(bool, signedIn);
        QFETCH(qint64, positionMs);
        QFETCH(qint64, durationMs);
        QFETCH(int, saves);
        QFETCH(qint64, savedPosition);
        QFETCH(qint64, savedDuration);
        if (!signedIn)
            signOut();
        Screen s(title(type), entry(sourceId));
        s.play(milliseconds(durationMs), milliseconds(positionMs));
        s.clock.advance(PlayerScreenController::progressSaveMs);
        QCOMPARE(s.playback->saveCall.count(), saves);
        if (saves) {
            QCOMPARE(s.playback->saveCall.args.last(),
                     (test::ProgressArgs{sourceId, savedPosition, savedDuration}));
            QCOMPARE(s.playback->saveCall.tokens.last(), QStringLiteral("token-1"));
        }
    }

    void savesEveryFifteenSeconds()
    {
        Screen s;
        s.playback->saveCall.holdAll();
        s.play(30min, 10s);
        s.clock.advance(14999);
        QCOMPARE(s.playback->saveCall.count(), 0);
        s.clock.advance(1);
        QCOMPARE(s.playback->saveCall.count(), 1);
        // An unanswered save does not hold the next one back.
        s.player->setPosition(25s);
        s.clock.advance(15000);
        QCOMPARE(s.playback->saveCall.count(), 2);
        QCOMPARE(s.playback->saveCall.args.last().positionSeconds, 25);
    }

    void leavingWaitsForTheSave()
    {
        Screen s;
        s.playback->saveCall.holdAll();
        s.play(30min, 42s);
        QSignalSpy finished(s.screen.get(), &PlayerScreenController::finished);
        s.screen->closePlayer();
        s.screen->closePlayer(); // a second press does nothing more
        s.spin();
        QCOMPARE(s.playback->saveCall.count(), 1);
        QCOMPARE(finished.count(), 0);
        PlaybackProgressModel saved;
        saved.positionSeconds = 42;
        saved.durationSeconds = 1800;
        s.playback->saveCall.last()->resolve(saved);
        s.spin();
        QCOMPARE(finished.count(), 1);
        const auto result = variantValue<PlayerResult>(finished.first().first());
        QVERIFY(result && result->progress);
        QCOMPARE(result->progress->positionSeconds, 42);
    }

    void aFailedSaveLeavesWithoutProgress()
    {
        Screen s;
        s.playback->saveCall.answer = [](const test::ProgressArgs &) {
            return Reply<PlaybackProgressModel>::failing(QStringLiteral("sem rede"));
        };
        s.play(30min, 42s);
        QSignalSpy finished(s.screen.get(), &PlayerScreenController::finished);
        s.screen->closePlayer();
        s.spin();
        QCOMPARE(finished.count(), 1);
        const auto result = variantValue<PlayerResult>(finished.first().first());
        QVERIFY(result && !result->progress);
        QVERIFY(!s.state().osdText);
    }

    void leavingPerformsAPendingBurstFirst()
    {
        Screen s;
        s.play(30min, 60s);
        s.key(Qt::Key_Right);
        s.key(Qt::Key_Right);
        s.screen->closePlayer();
        s.spin();
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), QStringList{"seek 80000"});
        QCOMPARE(s.playback->saveCall.args.first().positionSeconds, 80);
    }

    void disposedWhileTheLeaveSaveWaitsPopsNothing()
    {
        Screen s;
        s.playback->saveCall.holdAll();
        s.play(30min, 42s);
        QSignalSpy finished(s.screen.get(), &PlayerScreenController::finished);
        s.screen->closePlayer();
        s.spin();
        s.screen->dispose();
        s.playback->saveCall.replies.first()->resolve(PlaybackProgressModel{});
        s.spin();
        QCOMPARE(finished.count(), 0);
    }

    // ---- next episode -----------------------------------------------------

    void nextEpisodeEligibility_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("sourceId");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("queries");

        QTest::newRow("a numbered episode") << "series" << qint64(70) << true << qint64(30000) << 1;
        QTest::newRow("a movie") << "movie" << qint64(70) << true << qint64(30000) << 0;
        QTest::newRow("a channel") << "live" << qint64(70) << true << qint64(30000) << 0;
        QTest::newRow("an extra") << "series" << qint64(70) << false << qint64(30000) << 0;
        QTest::newRow("source 0") << "series" << qint64(0) << true << qint64(30000) << 0;
        QTest::newRow("duration unknown") << "series" << qint64(70) << true << qint64(0) << 0;
    }
    void nextEpisodeEligibility()
    {
        QFETCH(QString, type);
        QFETCH(qint64, sourceId);
        QFETCH(bool, numbered);
        QFETCH(qint64, durationMs);
        QFETCH(int, queries);
        Screen s(title(type), numbered ? entry(sourceId) : entry(sourceId, std::nullopt, std::nullopt));
        s.play(milliseconds(durationMs), 1s);
        s.player->setPosition(2s);
        QCOMPARE(s.catalog->nextEpisodeCall.count(), queries);
        if (queries) {
            const test::NextEpisodeArgs args{7, 70, 1, 5, QStringLiteral("SERIES")};
            QCOMPARE(s.catalog->nextEpisodeCall.args.first(), args);
        }
    }

    void nextEpisodeTimeline()
    {
        Screen s;
        const NextEpisodeModel next = nextOf(title(QStringLiteral("series")));
        s.catalog->nextEpisodeCall.answer = [next](const test::NextEpisodeArgs &) {
            return Reply<std::optional<NextEpisodeModel>>::ready(next);
        };
        QSignalSpy replaced(s.screen->next(), &NextEpisodeController::replaced);
        QSignalSpy focus(s.screen->next(), &NextEpisodeController::focusRequested);
        s.play(100s, 54s);
        QCOMPARE(s.catalog->nextEpisodeCall.count(), 0); // 46.0 s left
        s.player->setPosition(54100ms);                  // 45.9 s left
        QCOMPARE(s.catalog->nextEpisodeCall.count(), 1);
        s.player->setPosition(60s);
        QCOMPARE(s.catalog->nextEpisodeCall.count(), 1);
        QVERIFY(s.screen->next()->episode());

        s.player->setPosition(79s); // 21.0 s left
        QVERIFY(!s.screen->next()->visible());
        s.player->setPosition(79100ms); // 20.9 s left
        QVERIFY(s.screen->next()->visible());
        QCOMPARE(focus.count(), 1);
        QCOMPARE(s.screen->next()->line(), QStringLiteral("T01 E06 em 20s"));
        // A blank title shows the next source's own.
        QCOMPARE(s.screen->next()->title(), QStringLiteral("Serie S01E05"));
        QCOMPARE(s.screen->next()->progress(), 1.0);
        s.player->setPosition(90s);
        QCOMPARE(s.screen->next()->line(), QStringLiteral("T01 E06 em 10s"));
        QCOMPARE(s.screen->next()->progress(), 0.5);
        // Seeking back hides the card until 20 s are left again.
        s.player->setPosition(50s);
        QVERIFY(!s.screen->next()->visible());
        QCOMPARE(s.catalog->nextEpisodeCall.count(), 1);

        s.playback->saveCall.holdAll();
        s.player->setPosition(97900ms); // 2.1 s left
        QCOMPARE(s.playback->saveCall.count(), 0);
        s.player->setPosition(98100ms); // 1.9 s left
        QCOMPARE(s.playback->saveCall.count(), 1);
        QVERIFY(!s.screen->next()->visible());
        // Play now on top of the autoplay opens nothing more.
        s.screen->next()->playNow();
        s.player->setPosition(99s);
        QCOMPARE(s.playback->saveCall.count(), 1);
        QCOMPARE(replaced.count(), 0);
        s.playback->saveCall.last()->resolve(PlaybackProgressModel{});
        s.spin();
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(variantValue<CatalogSourceModel>(replaced.first().at(1))->id, 71);
    }

    void dismissedCardStaysAway()
    {
        Screen s;
        const NextEpisodeModel next = nextOf(title(QStringLiteral("series")));
        s.catalog->nextEpisodeCall.answer = [next](const test::NextEpisodeArgs &) {
            return Reply<std::optional<NextEpisodeModel>>::ready(next);
        };
        QSignalSpy replaced(s.screen->next(), &NextEpisodeController::replaced);
        s.play(100s, 85s);
        QVERIFY(s.screen->next()->visible());
        s.screen->next()->dismiss();
        QVERIFY(!s.screen->next()->visible());
        s.player->setPosition(40s);
        s.player->setPosition(99500ms);
        s.player->setPosition(100s);
        QVERIFY(!s.screen->next()->visible());
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(s.catalog->nextEpisodeCall.count(), 1);
    }

    void theCardNeverMovesUnderThePointer()
    {
        Screen s;
        const NextEpisodeModel next = nextOf(title(QStringLiteral("series")));
        s.catalog->nextEpisodeCall.answer = [next](const test::NextEpisodeArgs &) {
            return Reply<std::optional<NextEpisodeModel>>::ready(next);
        };
        s.screen->next()->setScreenSize(QSizeF(1280, 720));
        s.screen->next()->setCardHeight(120);
        s.play(100s, 85s);
        QVERIFY(s.screen->next()->visible());
        QCOMPARE(s.screen->next()->bottomMargin(), 148.0);
        s.screen->afterFirstFrame();
        s.clock.advance(4000);
        QVERIFY(!s.state().controlsVisible);
        QCOMPARE(s.screen->next()->bottomMargin(), 28.0);

        // A hand on its way from the middle to the card's cancel button: the
        // first move shows the controls, the card stays where it is aimed at.
        for (const QPointF at : {QPointF(640, 360), QPointF(900, 500), QPointF(1150, 610)}) {
            s.screen->pointerMoved(at.x(), at.y());
            s.clock.advance(100);
            QVERIFY(s.state().controlsVisible);
            QCOMPARE(s.screen->next()->bottomMargin(), 28.0);
        }
        s.clock.advance(1000); // resting on it
        QCOMPARE(s.screen->next()->bottomMargin(), 28.0);

        // Once the pointer rests elsewhere it goes above the controls.
        s.screen->pointerMoved(640, 300);
        s.clock.advance(499);
        QCOMPARE(s.screen->next()->bottomMargin(), 28.0);
        s.clock.advance(1);
        QCOMPARE(s.screen->next()->bottomMargin(), 148.0);

        // Resting on it there while the controls hide, it stays up.
        s.screen->pointerMoved(1000, 500);
        s.clock.advance(4000);
        QVERIFY(!s.state().controlsVisible);
        QCOMPARE(s.screen->next()->bottomMargin(), 148.0);
        s.screen->pointerMoved(300, 300);
        s.clock.advance(500);
        QCOMPARE(s.screen->next()->bottomMargin(), 148.0);
        s.clock.advance(4000);
        QCOMPARE(s.screen->next()->bottomMargin(), 28.0);
    }

    void nextEpisodeQueryFailures()
    {
        // A failed or empty answer is not asked again on this screen.
        Screen failing;
        failing.catalog->nextEpisodeCall.answer = [](const test::NextEpisodeArgs &) {
            return Reply<std::optional<NextEpisodeModel>>::failing(QStringLiteral("erro"));
        };
        failing.play(30s, 1s);
        failing.player->setPosition(20s);
        failing.player->setPosition(29500ms);
        QCOMPARE(failing.catalog->nextEpisodeCall.count(), 1);
        QVERIFY(!failing.screen->next()->visible());

        // Without a token it waits for one, asking on the next position.
        signOut();
        Screen later;
        later.play(30s, 1s);
        later.player->setPosition(2s);
        QCOMPARE(later.catalog->nextEpisodeCall.count(), 0);
        signIn(QStringLiteral("token-2"));
        later.player->setPosition(3s);
        QCOMPARE(later.catalog->nextEpisodeCall.count(), 1);
        QCOMPARE(later.catalog->nextEpisodeCall.tokens.first(), QStringLiteral("token-2"));
    }
};

QTEST_GUILESS_MAIN(TestPlayerScreen)
#include "tst_player_screen.moc"
