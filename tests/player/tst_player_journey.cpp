// The player in a real window against the stand-in, opened from the title
// page as the user opens it and driven with the keyboard and the mouse: a
// real frame, the resume position, coalesced arrow seeks, volume and mute,
// the speed button, full screen and back, the progress the title page takes
// back; a series episode's next-episode card and autoplay; a live channel;
// a stream that cannot be played; and closing the screen while it is still
// starting.
#include "support/PlayerScene.h"

#include "app/navigator/NavigatorRoute.h"
#include "controller/title/CatalogDetailSelectionController.h"
#include "core/ExitWork.h"

#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace std::chrono_literals;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

class TestPlayerJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;
    std::optional<AuthSessionModel> m_session;

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    PlayerScreenController *player() const { return test::topPlayerController(*m_scene); }
    CatalogDetailScreenController *page() const { return test::topTitleController(*m_scene); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::keyClick(window(), k, modifiers);
    }

    bool openTitle(qint64 itemId)
    {
        const auto item = test::catalogItemOf(*m_session, itemId);
        if (!item)
            return false;
        m_scene->screen()->openTitle(*item);
        return test::spinUntil([&] { return find(QStringLiteral("heroInfo")) != nullptr; }, 20000);
    }
    // The player on top has drawn a frame of the video, and the window
    // shows it.
    bool playing()
    {
        const bool framed = test::spinUntil(
            [&] {
                platform::MpvVideoItem *video = test::topPlayerVideo(*m_scene);
                return video && video->frameShown() && player() && player()->state().playing;
            },
            20000);
        return framed && test::waitForFrame(window()) && test::waitForFrame(window());
    }
    bool positionAtLeast(std::chrono::milliseconds at, int timeoutMs = 10000)
    {
        return test::spinUntil([&] { return player() && player()->state().position >= at; }, timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        QVERIFY(test::waitForStandinMedia(*m_standin));
    }
    void init()
    {
        m_session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(m_session);
        m_scene = std::make_unique<test::HomeScene>();
        QVERIFY(m_scene->load(*m_session, QSize(640, 360)));
        QVERIFY(m_scene->waitForCatalog());
    }
    void cleanup() { m_scene.reset(); }
    void cleanupTestCase() { m_standin.reset(); }

    void aMovieFromTheTitlePage()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        // The entry at 25 % is the one to resume.
        const CatalogSourceModel *started = nullptr;
        for (const CatalogSourceModel &s : page()->selection()->sources()) {
            if (s.positionSeconds.value_or(0) > 5)
                started = &s;
        }
        QVERIFY(started);
        const qint64 resumeAt = *started->positionSeconds;
        const qint64 sourceId = started->id;
        DetailRowModel *tiles = page()->sourceTiles();
        const int sourceIdRole = tiles->roleNames().key(QByteArrayLiteral("sourceId"));
        for (int row = 0; row < tiles->rowCount(); ++row) {
            if (tiles->data(tiles->index(row), sourceIdRole).toLongLong() == sourceId)
                page()->selectSourceTile(row);
        }
        QVERIFY(test::spinUntil([&] { return page()->shownSource()->id == sourceId; }));
        page()->play();
        QVERIFY(playing());

        // A real picture, resumed where the profile stopped.
        QVERIFY(test::litShare(window()->grabWindow()) > 0.3);
        QVERIFY(positionAtLeast(std::chrono::seconds(resumeAt)));
        QVERIFY(player()->state().position < std::chrono::seconds(resumeAt + 5));

        // Three arrow presses, one seek of 30 s from where the first one was.
        key(Qt::Key_Space);
        QVERIFY(test::spinUntil([&] { return !player()->state().playing; }));
        const auto base = player()->state().position;
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QCOMPARE(player()->session()->osdText(), QStringLiteral("+30"));
        QVERIFY(find(QStringLiteral("playerSeekPreview")));
        QCOMPARE(player()->seekPreviewText(), QStringLiteral("Ir para ") + player_rules::_format(base + 30s));
        QVERIFY(test::spinUntil([&] { return !player()->state().draggingSeek; }, 3000));
        QTest::qWait(400);
        QVERIFY(qAbs((player()->state().position - (base + 30s)).count()) < 600);

        // Volume, mute, speed, full screen and back.
        key(Qt::Key_Down);
        QVERIFY(test::spinUntil([&] { return player()->state().volume == 95; }));
        key(Qt::Key_M);
        QVERIFY(test::spinUntil([&] { return player()->state().volume == 0 && player()->shownMuted(); }));
        key(Qt::Key_M);
        QVERIFY(test::spinUntil([&] { return player()->state().volume == 95 && !player()->state().muted; }));
        m_scene->click(find(QStringLiteral("speedButton")));
        QCOMPARE(player()->speedLabel(), QStringLiteral("1.25x"));
        key(Qt::Key_F);
        QVERIFY(player()->state().fullscreen);
        QCOMPARE(player()->session()->osdText(), QStringLiteral("Fullscreen"));
        QTest::mouseDClick(window(), Qt::LeftButton, {}, QPoint(320, 150));
        QVERIFY(test::spinUntil([&] { return !player()->state().fullscreen; }, 3000));

        // Back on the title page, with the progress that was saved.
        const auto leftAt = player()->state().position;
        m_scene->click(find(QStringLiteral("backButton")));
        QVERIFY(test::spinUntil([&] { return page() && find(QStringLiteral("heroInfo")); }, 10000));
        const CatalogSourceModel *after = nullptr;
        for (const CatalogSourceModel &s : page()->selection()->sources()) {
            if (s.id == sourceId)
                after = &s;
        }
        QVERIFY(after);
        QCOMPARE(after->positionSeconds.value_or(-1),
                 qint64(std::chrono::duration_cast<std::chrono::seconds>(leftAt).count()));
    }

    void aSeriesEpisodeGivesWayToTheNext()
    {
        QVERIFY(openTitle(ids::showcaseSeries));
        // The second episode, started at 40 % in the second group.
        const CatalogSourceModel *second = nullptr;
        for (const CatalogSourceModel &s : page()->selection()->sources()) {
            if (s.seasonNumber == 1 && s.episodeNumber == 2 && s.positionSeconds.value_or(0) > 5)
                second = &s;
        }
        QVERIFY(second);
        const CatalogSourceModel episode = *second;
        QPointer<NavigatorRoute> route = navigator()->push(
            AppRoutes::player(),
            {{QStringLiteral("item"), QVariant::fromValue(*page()->shownItem())},
             {QStringLiteral("source"), QVariant::fromValue(episode)}},
            RouteOptions{});
        QVERIFY(playing());
        QVERIFY(positionAtLeast(std::chrono::seconds(*episode.positionSeconds)));

        // Near the end the card counts down, and then the next one plays.
        key(Qt::Key_9);
        QVERIFY(test::spinUntil([&] { return player()->next()->visible(); }, 10000));
        QVERIFY(find(QStringLiteral("nextEpisodePrompt")));
        QVERIFY(player()->next()->line().contains(QStringLiteral(" em ")));
        // The next one of the same playlist group, which has no S01E03.
        const CatalogSourceModel next = player()->next()->episode()->source;
        QCOMPARE(next.groupTitle, episode.groupTitle);
        QCOMPARE(next.episodeNumber, 4);
        QVERIFY(test::spinUntil([&] { return route.isNull() || route->isCompleted(); }, 10000));
        // The opener hears an empty result at once.
        QVERIFY(!route || !route->hasResult() || !variantValue<PlayerResult>(route->result())->progress);
        const qint64 nextId = next.id;
        QVERIFY(test::spinUntil(
            [&] {
                PlayerScreenController *next = player();
                return next && next->source().id == nextId;
            },
            10000));
        QVERIFY(playing());
        QCOMPARE(navigator()->depth(), 3);
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return page() != nullptr; }, 10000));
    }

    void aLiveChannel()
    {
        QVERIFY(openTitle(ids::channel));
        page()->play();
        QVERIFY(playing());
        QVERIFY(player()->live());
        QCOMPARE(player()->positionLabel(), QStringLiteral("AO VIVO"));
        QCOMPARE(player()->durationLabel(), QStringLiteral("LIVE"));
        key(Qt::Key_Left);
        QCOMPARE(player()->session()->osdText(), QStringLiteral("Seek indisponivel ao vivo"));
        QTest::qWait(1500);
        QVERIFY(player()->state().playing);
        QVERIFY(!player()->state().buffering);
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return page() != nullptr; }, 10000));
    }

    void theProgramsEndWaitsForTheLastSave()
    {
        // As when the window closes with a player open: the screens go with
        // the window, and the end waits (a little) for the player's save.
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        const qint64 sourceId = page()->shownSource()->id;
        page()->play();
        QVERIFY(playing());
        player()->input()->handleKey(Qt::Key_Space, 0);
        QVERIFY(test::spinUntil([&] { return !player()->state().playing; }));
        player()->input()->handleKey(Qt::Key_4, 0);
        QVERIFY(test::spinUntil(
            [&] { return player()->state().position * 10 >= player()->state().duration * 4; }));
        const qint64 at =
            std::chrono::duration_cast<std::chrono::seconds>(player()->state().position).count();
        m_scene.reset();
        QVERIFY(ExitWork::pending() > 0);
        QVERIFY(ExitWork::waitForPending(2s));
        qint64 saved = -1;
        for (const CatalogSourceModel &s : test::sourcesOf(*m_session, ids::movieWithThreeGroups)) {
            if (s.id == sourceId)
                saved = s.positionSeconds.value_or(-1);
        }
        QCOMPARE(saved, at);
    }

    void aStreamThatCannotBePlayed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not a media file") << QStringLiteral("/media/vod/falha.mp4");
        QTest::newRow("not found") << QStringLiteral("/media/vod/nao-existe.mp4");
    }
    void aStreamThatCannotBePlayed()
    {
        QFETCH(QString, path);
        const auto item = test::catalogItemOf(*m_session, ids::movieWithThreeGroups);
        QList<CatalogSourceModel> sources = test::sourcesOf(*m_session, ids::movieWithThreeGroups);
        QVERIFY(item && !sources.isEmpty());
        CatalogSourceModel source = sources.first();
        source.streamUrl = m_standin->baseUrl() + path;
        navigator()->push(AppRoutes::player(),
                          {{QStringLiteral("item"), QVariant::fromValue(*item)},
                           {QStringLiteral("source"), QVariant::fromValue(source)}},
                          RouteOptions{});

        // The buffering text gives way to the message, with the controls
        // and the way back in view.
        QVERIFY(test::spinUntil([&] { return player() && player()->state().failureText.has_value(); }, 20000));
        QVERIFY(test::waitForFrame(window()));
        QQuickItem *text = find(QStringLiteral("playerFailureText"));
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->property("text").toString(), QStringLiteral("Nao foi possivel reproduzir este conteudo."));
        QQuickItem *buffering = find(QStringLiteral("playerBuffering"));
        QVERIFY(!buffering || !buffering->isVisible());
        QVERIFY(player()->session()->controlsVisible());
        QQuickItem *back = find(QStringLiteral("backButton"));
        QVERIFY(back && back->isVisible() && back->opacity() > 0.5);

        m_scene->click(back);
        QVERIFY(test::spinUntil([&] { return player() == nullptr; }, 10000));
    }

    void closedWhileStarting()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        // Gone before its first frame, several times over; then one plays.
        for (int i = 0; i < 3; ++i) {
            page()->play();
            QVERIFY(test::spinUntil([&] { return player() != nullptr; }, 5000));
            if (i > 0)
                QTest::qWait(30 * i);
            navigator()->pop();
            QVERIFY(test::spinUntil([&] { return page() != nullptr && !page()->playerOpen(); }, 5000));
        }
        page()->play();
        QVERIFY(playing());
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return page() != nullptr; }, 10000));
    }
};

QTEST_MAIN(TestPlayerJourney)
#include "tst_player_journey.moc"
