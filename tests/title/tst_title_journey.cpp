/*
 * Runs the title page inside the whole application, with each test starting from a new Standin, a
 * new sign-in and a new home scene. Tests open a title, then act through items found by name,
 * through key presses or directly on controllers. Results arrive later, so the checks spin until
 * the controller's state shows them. What page() returns is the controller of the topmost title
 * page, so it depends on what has been opened or closed before. The scene is always taken down
 * before the Standin it talks to.
 */
#include "support/TitleScene.h"
#include "support/PlayerScene.h"

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/home/HomeController.h"
#include "controller/home/HomeScreenController.h"
#include "controller/catalog/EpisodeToPlay.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace telvora;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

// The title page in a real window against the stand-in, opened from the home
// and driven with the mouse: a movie's sources and a partial playback; a
// series' seasons, groups, an episode marked watched, the star, a completed
// playback that moves to the next episode; "Voltar" patching the home, and
// "Inicio" from two pages deep; a channel's plain page without a backdrop; the
// error view's way out.
class TestTitleJourney : public QObject
{
    Q_OBJECT

private:
    // Declared before the scene, so that it also outlives it when the members are destroyed in
    // reverse order.
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;
    // Filled by init(); the helpers dereference it without asking, so they may be used only after
    // a successful sign-in.
    std::optional<AuthSessionModel> m_session;

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    QList<QQuickItem *> findAll(const QString &name) const { return m_scene->findAll(name); }
    // The player on top shows its first frame.
    bool playerPlaying() const
    {
        // Decoding a first frame can take a while, hence the long limit of 20 s.
        return test::spinUntil(
            [&] {
                // Looked up again on each turn, because the player's video item may not exist yet
                // when the waiting starts.
                platform::MpvVideoItem *video = test::topPlayerVideo(*m_scene);
                return video && video->frameShown();
            },
            20000);
    }
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        // Finding the item is not enough for a click, which needs its final place; the extra frame
        // lets the new item be laid out. If it does not appear in time, the frame is not waited
        // for.
        return test::spinUntil([&] { return find(name) != nullptr; }, timeoutMs)
            && test::waitForFrame(window());
    }
    void hover(const QQuickItem *item) const { test::hoverOver(window(), item); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    CatalogDetailScreenController *page() const { return test::topTitleController(*m_scene); }
    QQuickItem *childNamed(QQuickItem *under, const QString &name) const
    {
        // Returns the first match below the given item, or null if there is none.
        const QList<QQuickItem *> found = test::itemsNamed(under, name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Opens a title as the home's grid does and waits for its loaded page.
    bool openTitle(qint64 itemId)
    {
        // The item is fetched by id with the session. If it can't be had, the helper returns false
        // and no page is opened.
        const auto item = test::catalogItemOf(*m_session, itemId);
        if (!item)
            return false;
        m_scene->screen()->openTitle(*item);
        return waitFor(QStringLiteral("heroInfo"));
    }
    // Scrolls the page so that `item` is in view, and waits for the frame.
    void bringIntoView(QQuickItem *item)
    {
        QQuickItem *scroller = find(QStringLiteral("detailScroller"));
        QVERIFY(scroller);
        auto *content = scroller->property("contentItem").value<QQuickItem *>();
        // Mapped into the scroller's content, so y is the place within the page and does not
        // depend on how far it is scrolled now.
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
        // Leaves 80 px above the item and stays within the page. With 1500 px of content in a 720
        // px view, an item at 500 gives 420, while one at 1200 would give 1120 and is held at 780.
        // The inner max keeps the upper bound from falling below 0 on a short page, which
        // std::clamp does not allow.
        scroller->setProperty("contentY", std::clamp(y - 80, 0.0, std::max(0.0, end)));
        QVERIFY(test::waitForFrame(window()));
    }
    // The row's cards are where they will stay (its scroll has ended).
    bool rowSettled(const QString &rowName)
    {
        QQuickItem *row = find(rowName);
        QObject *list = row ? row->property("list").value<QObject *>() : nullptr;
        // Two waits in turn: the list has to stop moving, then the window has to go quiet. A card
        // still sliding would be elsewhere by the time the click lands.
        return list && test::spinUntil([&] { return !list->property("moving").toBool(); })
            && test::waitForQuiet(window(), 400, 15000);
    }
    QQuickItem *episodeCardOf(qint64 sourceId)
    {
        // Cards know their row and not the source's id, so the id is first turned into a position
        // in the current episodes. An unknown id gives -1, which matches no row.
        const int row = [&] {
            const QList<CatalogSourceModel> list = page()->currentEpisodes();
            for (int i = 0; i < list.size(); ++i) {
                if (list.at(i).id == sourceId)
                    return i;
            }
            return -1;
        }();
        for (QQuickItem *card : findAll(QStringLiteral("episodeCard"))) {
            if (card->property("index").toInt() == row)
                return card;
        }
        return nullptr;
    }
    // Null when the selection does not hold the id. Callers read through the pointer at once and
    // don't keep it, since the page may replace its sources.
    const CatalogSourceModel *sourceOf(qint64 id) const
    {
        for (const CatalogSourceModel &s : page()->selection()->sources()) {
            if (s.id == id)
                return &s;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any player is created, so that those opened by the tests get the silent
        // services.
        PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
        // This Standin lives only until the end of this function and serves to wait for the media;
        // init() starts another for each test.
        test::Standin standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        QVERIFY(test::waitForStandinMedia(standin));
    }
    void init()
    {
        // The old scene has to go first: the assignment below destroys the previous Standin, and
        // the scene still talks to it.
        m_scene.reset();
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(m_session);
        m_scene = std::make_unique<test::HomeScene>();
        QVERIFY(m_scene->load(*m_session, QSize(1280, 720)));
        // The tests rely on a filled home; errorViewHasAWayOut(), for one, takes the first catalog
        // item without asking whether there is one.
        QVERIFY(m_scene->waitForCatalog());
    }
    void cleanup()
    {
        // The same order as in init(): the client goes before its server.
        m_scene.reset();
        m_standin.reset();
    }

    void movieSourcesAndPartialPlayback()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        QCOMPARE(page()->kindLabel(), QStringLiteral("Filme"));
        const QList<QQuickItem *> tiles = findAll(QStringLiteral("sourceTile"));
        QCOMPARE(tiles.size(), 3);
        // Only the id is kept, as the value to compare with once the click has changed the shown
        // source.
        const qint64 firstShown = page()->shownSource()->id;
        // Another source: shown at once, and the one the player gets.
        QQuickItem *other = nullptr;
        for (QQuickItem *tile : tiles) {
            // Any tile that is not selected will do. With several of them the last one found is
            // used.
            if (!tile->property("isSelected").toBool())
                other = tile;
        }
        QVERIFY(other);
        bringIntoView(other);
        click(other);
        QVERIFY(test::spinUntil([&] { return page()->shownSource()->id != firstShown; }));
        // Remembered to follow the choice through the player and back: the player's route must
        // carry this id, and the page must still show it afterwards.
        const qint64 chosen = page()->shownSource()->id;

        QQuickItem *play = find(QStringLiteral("heroPlayButton"));
        bringIntoView(play);
        click(play);
        QVERIFY(waitFor(QStringLiteral("playerView")));
        // The topmost route is the player's now. Its "source" property shows what the page handed
        // over, whatever the player makes of it.
        auto *player = navigator()->currentRoute();
        QCOMPARE(variantValue<CatalogSourceModel>(player->properties().value(QStringLiteral("source")))->id,
                 chosen);
        // A few seconds in, then back: the page takes the saved progress.
        QVERIFY(playerPlaying());
        PlayerScreenController *movie = test::topPlayerController(*m_scene);
        // Space pauses first, so that the position then changes through the jump of the digit key
        // and not through playback running on.
        movie->input()->handleKey(Qt::Key_Space, 0);
        movie->input()->handleKey(Qt::Key_3, 0);
        QVERIFY(test::spinUntil([&] { return movie->state().position >= std::chrono::seconds(5); }));
        m_scene->key(Qt::Key_Escape);
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        // The progress reaches the page some time after the player has closed, so it is waited
        // for. The button text checked next depends on it.
        QVERIFY(test::spinUntil([&] { return page()->posterProgress() > 0; }));
        QCOMPARE(page()->playButtonText(), QStringLiteral("Continuar assistindo"));
        QCOMPARE(page()->shownSource()->id, chosen);

        click(find(QStringLiteral("detailBackButton")));
        // Depth 1 means that only the home is left.
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        // Going back makes the home load its continue-watching row again; the test ends only when
        // that request is no longer pending.
        QVERIFY(test::spinUntil(
            [&] { return !m_scene->screen()->home()->continueWatchingFuture()->isPending(); }));
    }

    void seriesSeasonsGroupsAndEpisodes()
    {
        QVERIFY(openTitle(ids::showcaseSeries));
        QVERIFY(waitFor(QStringLiteral("seasonCard")));
        // Kept for the whole test. The player opens above this page and leaves it in place, so the
        // pointer holds until the back button closes the page.
        CatalogDetailScreenController *series = page();
        QCOMPARE(series->kindLabel(), QStringLiteral("Serie"));
        QCOMPARE(series->playButtonText(), QStringLiteral("Continuar assistindo"));

        // Another season: its episode to continue is shown.
        QQuickItem *seasonRow = find(QStringLiteral("seasonRow"));
        bringIntoView(seasonRow);
        QVERIFY(rowSettled(QStringLiteral("seasonRow")));
        QQuickItem *secondSeason = nullptr;
        for (QQuickItem *card : findAll(QStringLiteral("seasonCard"))) {
            // Chosen by season number and not by position, since the two need not agree.
            if (card->property("seasonNumber").toInt() == 2)
                secondSeason = card;
        }
        QVERIFY(secondSeason);
        click(secondSeason);
        QVERIFY(test::spinUntil([&] { return series->shownSource()->seasonNumber == 2; }));
        // A full copy, because the page's shown source is replaced by the next click and its
        // numbers are compared afterwards.
        const CatalogSourceModel shownBefore = *series->shownSource();

        // The other group: the same episode, that group's copy.
        const QString groupBefore = series->selection()->selectedSourceLabelText();
        QQuickItem *otherGroup = nullptr;
        for (QQuickItem *tile : findAll(QStringLiteral("sourceTile"))) {
            if (!tile->property("isSelected").toBool())
                otherGroup = tile;
        }
        QVERIFY(otherGroup);
        bringIntoView(otherGroup);
        click(otherGroup);
        // The label is what tells the groups apart. Season and episode numbers must stay the same,
        // so they could not signal that the switch is done.
        QVERIFY(
            test::spinUntil([&] { return series->selection()->selectedSourceLabelText() != groupBefore; }));
        QCOMPARE(series->shownSource()->seasonNumber, shownBefore.seasonNumber);
        QCOMPARE(series->shownSource()->episodeNumber, shownBefore.episodeNumber);

        // Mark the shown episode watched from its card.
        const qint64 episodeId = series->shownSource()->id;
        QQuickItem *episodeRow = find(QStringLiteral("episodeRow"));
        bringIntoView(episodeRow);
        QVERIFY(rowSettled(QStringLiteral("episodeRow")));
        // Looked up only after the row has settled, so that the hover and click below go to where
        // the card stays.
        QQuickItem *card = episodeCardOf(episodeId);
        QVERIFY(card);
        hover(card);
        QQuickItem *toggle = childNamed(card, QStringLiteral("watchedToggle"));
        QVERIFY(toggle);
        // The toggle fades in under the pointer; the click waits for full opacity.
        QVERIFY(test::spinUntil([&] { return toggle->opacity() == 1; }, 3000));
        click(toggle);
        // The source is asked for anew on each turn and checked for null first, because its list
        // can change while the mark is being saved.
        QVERIFY(test::spinUntil([&] { return sourceOf(episodeId) && sourceOf(episodeId)->isWatched; }));

        // The star, from the poster.
        const bool wasFavorite = series->favorite();
        QQuickItem *poster = find(QStringLiteral("heroPoster"));
        bringIntoView(poster);
        hover(poster);
        // Searched for under the whole title page, not under the poster that is hovered to bring
        // it out.
        QQuickItem *star = childNamed(test::topTitlePage(*m_scene), QStringLiteral("posterFavoriteButton"));
        QVERIFY(star);
        QVERIFY(test::spinUntil([&] { return star->opacity() == 1; }, 3000));
        click(star);
        // Waits for the busy flag as well as the new value, so the change is finished before the
        // test goes on.
        QVERIFY(
            test::spinUntil([&] { return series->favorite() != wasFavorite && !series->favoriteBusy(); }));

        // Play an episode to its end: the page moves on to the next one.
        const QList<CatalogSourceModel> episodes = series->currentEpisodes();
        int playRow = -1;
        // Looks for the first pair of neighbouring episodes that are both numbered, because the
        // test needs a definite next one. The condition i + 1 < size() keeps the second access in
        // range; with fewer than two episodes the loop does not run and playRow stays -1.
        for (int i = 0; i + 1 < episodes.size(); ++i) {
            if (episode_to_play::isNumbered(episodes.at(i))
                && episode_to_play::isNumbered(episodes.at(i + 1))) {
                playRow = i;
                break;
            }
        }
        QVERIFY(playRow >= 0);
        // Copies of both episodes, whose ids are still needed after the page has moved on.
        const CatalogSourceModel played = episodes.at(playRow);
        const CatalogSourceModel next = episodes.at(playRow + 1);
        series->tapEpisode(playRow);
        QVERIFY(waitFor(QStringLiteral("playerView")));
        // Paused at 90 %, then back: the episode counts as seen.
        QVERIFY(playerPlaying());
        PlayerScreenController *episode = test::topPlayerController(*m_scene);
        episode->input()->handleKey(Qt::Key_Space, 0);
        // The pause has to take effect before the jump, otherwise playback could run on from 90 %
        // to the end.
        QVERIFY(test::spinUntil([&] { return !episode->state().playing; }));
        episode->input()->handleKey(Qt::Key_9, 0);
        // Compares without dividing: for a duration of 100 s the condition first holds at 90 s,
        // where 900 >= 900.
        QVERIFY(
            test::spinUntil([&] { return episode->state().position * 10 >= episode->state().duration * 9; }));
        m_scene->key(Qt::Key_Escape);
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        // The move to the next episode is the last visible effect; once it is there, the played
        // one must already carry its watched flag.
        QVERIFY(test::spinUntil([&] { return series->shownSource()->id == next.id; }));
        QVERIFY(sourceOf(played.id)->isWatched);

        // "Voltar": the home takes the page's flag.
        click(find(QStringLiteral("detailBackButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        // Read without waiting: by the time the page has closed, the home must already hold the
        // new flag.
        QCOMPARE(m_scene->screen()->home()->favoriteState().value(ids::showcaseSeries), !wasFavorite);
    }

    void homeFromTwoPagesDeep()
    {
        QVERIFY(openTitle(ids::showcaseSeries));
        // A second title page over the first, as a person page opens one.
        const auto item = test::catalogItemOf(*m_session, ids::channel);
        QVERIFY(item);
        // Pushed straight onto the navigator, with the same two things a title page needs: the
        // session and the item.
        navigator()->push(AppRoutes::catalogDetail(),
                          {{QStringLiteral("session"), QVariant::fromValue(*m_session)},
                           {QStringLiteral("item"), QVariant::fromValue(*item)}},
                          RouteOptions{});
        QVERIFY(test::spinUntil([&] {
            // The series page below is already loaded, so the loaded state alone would not prove
            // that the new page is on top. The kind label tells them apart.
            return page() && page()->displayState() == CatalogDetailScreenController::Loaded
                && page()->kindLabel() == QStringLiteral("TV ao vivo");
        }));
        QVERIFY(test::waitForFrame(window()));
        // The home, the series and the channel.
        QCOMPARE(navigator()->depth(), 3);
        // The spies have to be set up before the click, while both routes can still be reached
        // through the navigator.
        QSignalSpy first(navigator()->routeAt(1), &NavigatorRoute::completed);
        QSignalSpy second(navigator()->routeAt(2), &NavigatorRoute::completed);
        click(find(QStringLiteral("detailHomeButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QCOMPARE(first.count(), 1);
        QCOMPARE(second.count(), 1);
        // Both pages close without a result: the first argument of each signal is an invalid
        // QVariant.
        QVERIFY(!first.first().first().isValid());
        QVERIFY(!second.first().first().isValid());
    }

    // A channel without a backdrop shows the page's plain background, not a
    // placeholder the size of the window.
    void channelWithoutBackdropKeepsThePlainPage()
    {
        QVERIFY(openTitle(ids::channel));
        QCOMPARE(page()->kindLabel(), QStringLiteral("TV ao vivo"));
        // The precondition for this test: without it the loop below would say nothing about a
        // missing backdrop.
        QCOMPARE(page()->backdropUrl(), QString());
        QQuickItem *content = find(QStringLiteral("detailContent"));
        QVERIFY(content);
        for (QQuickItem *placeholder : test::itemsNamed(content, u"placeholder")) {
            // Small placeholders, such as one in place of a picture, are allowed. The limit is
            // half the window, 640 px of 1280.
            QVERIFY2(!placeholder->isVisible() || placeholder->width() < window()->width() / 2,
                     "a placeholder fills the page");
        }
    }

    void errorViewHasAWayOut()
    {
        // Set after the home has loaded, so the fault meets the page's detail request and not the
        // start of the test.
        QVERIFY(m_standin->setFault({.file = QStringLiteral("catalog_service_v1.php"),
                                     .endpoint = QStringLiteral("player_catalog_detalhe"),
                                     .status = 500}));
        const auto item = m_scene->catalog()->items().first();
        // Calls the screen directly. The openTitle() helper would wait for "heroInfo", which
        // belongs to a loaded page.
        m_scene->screen()->openTitle(item);
        // The error view can be on screen before or after the state is read, so both are waited
        // for separately.
        QVERIFY(waitFor(QStringLiteral("detailError")));
        QVERIFY(
            test::spinUntil([&] { return page()->displayState() == CatalogDetailScreenController::Failed; }));
        QVERIFY(!page()->errorMessage().isEmpty());
        // The way out must be offered on the error view too, even though the test then leaves with
        // Escape.
        QVERIFY(waitFor(QStringLiteral("detailBackButton")));
        // Escape leaves with no value: the home keeps its flag.
        QSignalSpy closed(navigator()->currentRoute(), &NavigatorRoute::completed);
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QCOMPARE(closed.count(), 1);
        // An invalid value tells the home that the page has nothing to report.
        QVERIFY(!closed.first().first().isValid());
    }
};

QTEST_MAIN(TestTitleJourney)
#include "tst_title_journey.moc"
