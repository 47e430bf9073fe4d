#include "support/HomeScene.h"
#include "support/PlayerScene.h"
#include "support/TitleScene.h"

#include "app/navigator/Navigator.h"
#include "controller/home/HomeController.h"
#include "controller/home/TrendingBannerController.h"
#include "support/FakeClock.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QTest>

#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

// The home's rows in a real window against the stand-in, driven with the
// mouse: the trending banner turning on the program's clock, its arrows,
// dots and a slide that opens its title; the continue-watching row playing a
// title at once and showing the progress the player saved once it closes.
class TestHomeRowsJourney : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::FakeClock> m_clock;
    std::unique_ptr<test::HomeScene> m_scene;

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return test::spinUntil([&] { return find(name) != nullptr; }, timeoutMs)
            && test::waitForFrame(window());
    }
    void hover(const QQuickItem *item) const { test::hoverOver(window(), item); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    HomeController *home() const { return m_scene->screen()->home(); }
    TrendingBannerController *slides() const
    {
        QQuickItem *banner = find(QStringLiteral("trendingBanner"));
        return banner ? banner->findChild<TrendingBannerController *>(QStringLiteral("bannerRotation")) : nullptr;
    }
    // The slide shown settles on `index` (its move takes 320 ms).
    bool settlesOn(int index) const
    {
        return test::spinUntil([&] {
            QQuickItem *pages = find(QStringLiteral("bannerPages"));
            return slides()->currentIndex() == index && pages && !pages->property("moving").toBool()
                && std::abs(pages->property("contentX").toReal() - pages->property("originX").toReal()
                            - index * pages->width())
                       < 1;
        });
    }
    std::optional<CatalogItemModel> rowItem(qint64 id) const
    {
        for (const CatalogItemModel &item : home()->continueWatchingItems()) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    }
    void open()
    {
        m_scene = std::make_unique<test::HomeScene>();
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(session);
        QVERIFY(m_scene->load(*session, QSize(1280, 720)));
        QVERIFY(m_scene->waitForCatalog());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's clock moves only when a test moves it. It lives as
        // long as the test program: a request that outlives its screen still
        // holds timers of it.
        m_clock = std::make_unique<test::FakeClock>();
        PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        QVERIFY(test::waitForStandinMedia(*m_standin));
    }
    void cleanup() { m_scene.reset(); }
    void cleanupTestCase() { m_standin.reset(); }

    void bannerTurnsAndOpensItsTitle()
    {
        open();
        QVERIFY(waitFor(QStringLiteral("trendingSlide0")));
        const int count = home()->trendingItems().size();
        QVERIFY(count >= 3);
        QCOMPARE(slides()->count(), count);
        QVERIFY(settlesOn(0));

        // Every 7 s on the program's clock the next slide, and from the last
        // one back to the first.
        m_clock->advance(TrendingBannerController::rotationPeriodMs - 1);
        QVERIFY(settlesOn(0));
        m_clock->advance(1);
        QVERIFY(settlesOn(1));
        QQuickItem *dots = find(QStringLiteral("bannerDots"));
        QVERIFY(dots);
        QCOMPARE(test::itemsNamed(dots, QStringLiteral("bannerDot1")).value(0)->property("current").toBool(), true);

        // The arrows show while the pointer is over the banner; "Banner
        // anterior" on the second goes back to the first, again to the last.
        QQuickItem *banner = find(QStringLiteral("trendingBanner"));
        QTest::mouseMove(window(), test::QmlScene::sceneRect(banner).center().toPoint());
        QVERIFY(waitFor(QStringLiteral("bannerArrowLeft")));
        QVERIFY(test::spinUntil([&] { return find(QStringLiteral("bannerArrowLeft"))->opacity() == 1; }));
        click(find(QStringLiteral("bannerArrowLeft")));
        QVERIFY(settlesOn(0));
        click(find(QStringLiteral("bannerArrowLeft")));
        QVERIFY(settlesOn(count - 1));
        m_clock->advance(TrendingBannerController::rotationPeriodMs);
        QVERIFY(settlesOn(0));
        click(test::itemsNamed(dots, QStringLiteral("bannerDot2")).value(0));
        QVERIFY(settlesOn(2));

        // The slide's button opens its title; the banner stays where it was.
        const TrendingItemModel shown = home()->trendingItems().at(2);
        QQuickItem *slide = find(QStringLiteral("trendingSlide2"));
        QQuickItem *button = test::itemsNamed(slide, QStringLiteral("slideButton")).value(0);
        QCOMPARE(button->property("text").toString(),
                 shown.contentType == QLatin1String("series") ? QStringLiteral("Ver serie")
                                                                : QStringLiteral("Ver filme"));
        click(button);
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        QCOMPARE(variantValue<CatalogItemModel>(test::topTitleController(*m_scene)->itemValue())->id, shown.itemId);
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QVERIFY(settlesOn(2));
    }

    // The started movie's card plays its started source at once; the row is
    // asked again when the player closes and shows the progress it saved.
    void rowPlaysATitleAtOnce()
    {
        open();
        QVERIFY(waitFor(QStringLiteral("continueWatchingCard0")));
        const std::optional<CatalogItemModel> before = rowItem(ids::movieWithThreeGroups);
        QVERIFY(before);
        const double percentBefore = before->progressPercent.value_or(0);

        QQuickItem *card = nullptr;
        for (int i = 0; i < home()->continueWatchingItems().size() && !card; ++i) {
            if (home()->continueWatchingItems().at(i).id == ids::movieWithThreeGroups)
                card = find(QStringLiteral("continueWatchingCard%1").arg(i));
        }
        QVERIFY(card);
        QQuickItem *page = find(QStringLiteral("homePage"));
        page->setProperty("contentY", page->property("originY").toReal() + m_scene->screen()->bannerHeight() - 200);
        QVERIFY(test::waitForFrame(window()));
        hover(card);
        QVERIFY(waitFor(QStringLiteral("playOverlay")));
        QQuickItem *play = test::itemsNamed(card, QStringLiteral("playOverlay")).value(0);
        QVERIFY(play);
        click(play);
        QVERIFY(waitFor(QStringLiteral("playerView"), 20000));
        QVERIFY(m_scene->screen()->isDirectPlayRunning());
        const auto started = variantValue<CatalogSourceModel>(
            navigator()->currentRoute()->properties().value(QStringLiteral("source")));
        QVERIFY(started);
        QCOMPARE(started->groupTitle.value_or(QString()), QStringLiteral("FILMES 4K"));

        QVERIFY(test::spinUntil(
            [&] {
                platform::MpvVideoItem *video = test::topPlayerVideo(*m_scene);
                return video && video->frameShown();
            },
            20000));
        PlayerScreenController *player = test::topPlayerController(*m_scene);
        player->input()->handleKey(Qt::Key_Space, 0);
        player->input()->handleKey(Qt::Key_7, 0); // 70 % in
        QVERIFY(test::spinUntil([&] { return player->state().position >= std::chrono::seconds(20); }));
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QVERIFY(!m_scene->screen()->isDirectPlayRunning());
        QVERIFY(test::spinUntil([&] {
            const auto after = rowItem(ids::movieWithThreeGroups);
            return home()->continueWatchingFuture()->isReady() && after
                && after->progressPercent.value_or(0) > percentBefore + 20;
        }));
        QVERIFY(waitFor(QStringLiteral("continueWatchingCard0")));
    }
};

QTEST_MAIN(TestHomeRowsJourney)
#include "tst_home_rows_journey.moc"
