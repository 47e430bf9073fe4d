// What the player draws over the video, in a real window with the real QML,
// over a scripted media player and the fake clock: a click aimed at the
// next-episode card while the controls are hidden lands on the card, and a
// stream that could not be played says so with the way back in view.
#include "support/PlayerFakes.h"

#include "service/session/SessaoService.h"
#include "support/FakeClock.h"
#include "support/QmlScene.h"
#include "support/TaskRunner.h"

#include <QTest>

using namespace telvora;
using namespace std::chrono_literals;
using test::Reply;

namespace {

class MemoryStorage : public SessionStorageService
{
public:
    QCoro::Task<std::optional<AuthSessionModel>> read() override { co_return std::nullopt; }
    QCoro::Task<bool> write(AuthSessionModel, std::function<bool()>) override { co_return true; }
    QCoro::Task<> clear() override { co_return; }
};

CatalogSourceModel episode(qint64 id, qint64 number)
{
    CatalogSourceModel source;
    source.id = id;
    source.itemId = 7;
    source.streamUrl = QStringLiteral("http://127.0.0.1:1/media/vod/episodio-0.mp4");
    source.seasonNumber = 1;
    source.episodeNumber = number;
    source.groupTitle = QStringLiteral("SERIES");
    source.rawTitle = QStringLiteral("Serie S01E0%1").arg(number);
    return source;
}

// One PlayerView in a window, its player and services fakes, its timers on
// the fake clock (installed first).
struct Stage {
    test::FakeClock clock;
    test::FakeWindowService window;
    WindowsPlayerShellService shell{&window};
    std::shared_ptr<test::FakeCatalogService> catalog = std::make_shared<test::FakeCatalogService>();
    std::shared_ptr<test::FakePlaybackService> playback = std::make_shared<test::FakePlaybackService>();
    QPointer<test::FakeMediaPlayer> player;
    std::unique_ptr<test::QmlScene> scene = std::make_unique<test::QmlScene>();

    Stage()
    {
        PlayerScreenController::setServicesFactory([this] {
            PlayerScreenController::Services s;
            s.catalog = catalog;
            s.playback = playback;
            s.createPlayer = [this](QObject *parent) {
                player = new test::FakeMediaPlayer();
                player->setParent(parent);
                return player.data();
            };
            s.shell = &shell;
            s.window = &window;
            return s;
        });
    }
    ~Stage()
    {
        scene.reset();
        PlayerScreenController::setServicesFactory({});
        catalog->nextEpisodeCall.endUnanswered();
        playback->saveCall.endUnanswered();
    }
    bool open()
    {
        CatalogItemModel item;
        item.id = 7;
        item.contentType = QStringLiteral("series");
        item.title = QStringLiteral("Serie");
        if (!scene->load(QStringLiteral("PlayerView {}"), QSize(1280, 720),
                         {{QStringLiteral("item"), QVariant::fromValue(item)},
                          {QStringLiteral("source"), QVariant::fromValue(episode(70, 5))}}))
            return false;
        // The first frame starts both hide timers.
        return test::spinUntil([&] {
            clock.advance(0);
            return player && controller() && controller()->state().ready;
        });
    }
    PlayerScreenController *controller() const
    {
        return scene->root() ? scene->root()->findChild<PlayerScreenController *>() : nullptr;
    }
    QQuickItem *find(const QString &name) const { return scene->find(name, nullptr, true); }
    // Lets the fake time pass and the window draw what it changed.
    void advance(int ms)
    {
        clock.advance(ms);
        QTest::qWait(250); // the controls' 150 ms fade
    }
};

} // namespace

class TestPlayerOverlays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SessaoService::instance().setStorage(std::make_shared<MemoryStorage>());
        AuthSessionModel session;
        session.accessToken = QStringLiteral("token-1");
        test::runTask(SessaoService::instance().save(session));
    }

    void aClickAimedAtTheCardsCancelLandsOnIt()
    {
        Stage s;
        NextEpisodeModel next;
        next.source = episode(71, 6);
        next.label = QStringLiteral("T01 E06");
        next.title = QStringLiteral("O seguinte");
        s.catalog->nextEpisodeCall.answer = [next](const test::NextEpisodeArgs &) {
            return Reply<std::optional<NextEpisodeModel>>::ready(next);
        };
        QVERIFY(s.open());
        QTest::mouseMove(s.scene->window(), QPoint(640, 200));
        s.player->setPlaying(true);
        s.player->setBuffering(false);
        s.player->setDuration(100s);
        s.player->setPosition(60s);
        s.player->setPosition(85s);
        QVERIFY(s.controller()->next()->visible());
        s.advance(4000);
        QVERIFY(!s.controller()->state().controlsVisible);
        // The fade takes longer to draw on a slow (instrumented) build.
        QTRY_VERIFY(!s.find(QStringLiteral("playerControls")));

        // Straight to the card's cancel button, as a hand does, and a click.
        QQuickItem *cancel = s.find(QStringLiteral("nextEpisodeCancel"));
        QVERIFY(cancel);
        const QPoint at = test::QmlScene::sceneRect(cancel).center().toPoint();
        QTest::mouseMove(s.scene->window(), at);
        QTRY_VERIFY(s.controller()->state().controlsVisible);
        QTest::qWait(250);
        QCOMPARE(test::QmlScene::sceneRect(cancel).center().toPoint(), at);
        QTest::mouseClick(s.scene->window(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(s.controller()->next()->dismissed());
        QCOMPARE(s.player->callsOf(QStringLiteral("seek")), QStringList());

        // Up to the end with no autoplay; the card is gone.
        s.player->setPosition(99500ms);
        s.clock.advance(0);
        QVERIFY(!s.controller()->next()->opening());
        QVERIFY(!s.find(QStringLiteral("nextEpisodePrompt")));
    }

    void aStreamThatCannotBePlayedSaysSo()
    {
        Stage s;
        QVERIFY(s.open());
        s.player->setPlaying(true);
        QVERIFY(s.find(QStringLiteral("playerBuffering")));
        s.player->setFailed(true);
        // Long past the controls' hide: the message, the controls and the
        // way back stay.
        s.advance(10000);
        QVERIFY(!s.find(QStringLiteral("playerBuffering")));
        QQuickItem *text = s.find(QStringLiteral("playerFailureText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("Nao foi possivel reproduzir este conteudo."));
        QVERIFY(s.find(QStringLiteral("playerControls")));
        QQuickItem *back = s.find(QStringLiteral("backButton"));
        QVERIFY(back);
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(s.scene->window()->size()))
                    .contains(test::QmlScene::sceneRect(back)));
        QCOMPARE(s.find(QStringLiteral("playerTitleBar"))->opacity(), 1.0);
    }
};

QTEST_MAIN(TestPlayerOverlays)
#include "tst_player_overlays.moc"
