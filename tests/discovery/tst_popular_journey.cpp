#include "support/PopularScene.h"
#include "support/PlayerScene.h"
#include "support/TitleScene.h"

#include "app/navigator/Navigator.h"
#include "controller/discovery/PopularCardController.h"
#include "controller/discovery/PopularScreenController.h"
#include "support/FakeClock.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QTest>

#include <cmath>
#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

// The popular screen in a real window against the stand-in, opened from
// the home and driven with the mouse: the peek 5 s after it opened (on the
// program's clock, here a fake one), a title played at once from its card
// while a second card's play is ignored, the player's first frame, back to
// the list where it was; another title's page from its card and back; home.
class TestPopularJourney : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::FakeClock> m_clock;
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;
    std::optional<AuthSessionModel> m_session;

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
    PopularScreenController *popular() const { return test::topPopularController(*m_scene); }
    QQuickItem *list() const { return test::topPopularList(*m_scene); }
    double listOffset() const
    {
        QQuickItem *l = list();
        return l ? l->property("contentY").toReal() - l->property("originY").toReal() : -1;
    }
    static PopularCardController *controllerOf(QQuickItem *card)
    {
        return card ? card->findChild<PopularCardController *>(QStringLiteral("popularCardController"))
                    : nullptr;
    }
    static PopularItemModel itemOf(QQuickItem *card) { return controllerOf(card)->item(); }
    // The first card in the list whose title has a source to play.
    QQuickItem *playableCard() const
    {
        for (QQuickItem *card : test::popularCards(*m_scene)) {
            const QList<CatalogSourceModel> sources = test::sourcesOf(*m_session, itemOf(card).itemId);
            if (std::any_of(sources.cbegin(), sources.cend(),
                            [](const CatalogSourceModel &s) { return s.isActive; }))
                return card;
        }
        return nullptr;
    }
    // The card's face away from its play button and its rank.
    void clickFace(QQuickItem *card) const
    {
        const QPoint at = card->mapToScene(QPointF(card->width() - 40, 40)).toPoint();
        QTest::mouseMove(window(), at);
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    }
    // Puts `card` in view under the title bar.
    void bringIntoView(QQuickItem *card)
    {
        QQuickItem *l = list();
        const qreal y = card->mapToItem(l, QPointF(0, 0)).y();
        l->setProperty("contentY", std::round(l->property("contentY").toReal() + y - 120));
        QVERIFY(test::waitForFrame(window()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's clock moves only when the test moves it, for the
        // whole run: a request that outlives its screen still holds timers
        // of it.
        m_clock = std::make_unique<test::FakeClock>();
        PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        QVERIFY(test::waitForStandinMedia(*m_standin));
        m_session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(m_session);
    }
    void init()
    {
        m_scene = std::make_unique<test::HomeScene>();
        QVERIFY(m_scene->load(*m_session, QSize(1280, 720)));
        QVERIFY(m_scene->waitForCatalog());
    }
    void cleanup() { m_scene.reset(); }
    void cleanupTestCase() { m_standin.reset(); }

    void peekPlayOpenAndBack()
    {
        click(find(QStringLiteral("popularButton")));
        QVERIFY(waitFor(QStringLiteral("popularView")));
        QCOMPARE(navigator()->depth(), 2);
        QVERIFY(test::spinUntil([&] {
            return popular() && popular()->bodyState() == PopularScreenController::BodyState::Shelves
                && !test::popularCards(*m_scene).isEmpty();
        }));
        QVERIFY(test::waitForFrame(window()));
        QCOMPARE(find(QStringLiteral("popularTitle"))->property("text").toString(),
                 QStringLiteral("Em alta no TMDb"));
        QCOMPARE(find(QStringLiteral("popularProfileLabel"))->property("text").toString(),
                 m_session->selectedProfile->name);
        QVERIFY(find(QStringLiteral("popularIntroSummary"))
                    ->property("text")
                    .toString()
                    .startsWith(QString::number(popular()->totalCount()) + QStringLiteral(" titulos")));
        // No Escape action here.
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::waitForFrame(window()));
        QCOMPARE(navigator()->depth(), 2);

        // The peek, once, 5 s after the screen opened: a fifth of the list's
        // height down, eased.
        QCOMPARE(listOffset(), 0.0);
        m_clock->advance(PopularScreenController::peekDelayMs - 1);
        QVERIFY(test::waitForFrame(window()));
        QVERIFY(!popular()->peekDone());
        QCOMPARE(listOffset(), 0.0);
        m_clock->advance(1);
        QVERIFY(popular()->peekDone());
        QVERIFY(!popular()->userScrolled());
        const double expected = list()->height() * PopularScreenController::peekViewportShare;
        QVERIFY(test::spinUntil([&] { return std::abs(listOffset() - expected) < 0.5; }, 5000));
        QVERIFY(!popular()->userScrolled());

        // A card's play button plays its title at once; a second card's play
        // while the first is opening is ignored: one player.
        QQuickItem *card = playableCard();
        QVERIFY(card);
        const PopularItemModel played = itemOf(card);
        QQuickItem *other = nullptr;
        for (QQuickItem *c : test::popularCards(*m_scene)) {
            if (itemOf(c).itemId != played.itemId) {
                other = c;
                break;
            }
        }
        QVERIFY(other);
        hover(card);
        QQuickItem *overlay = test::itemsNamed(card, u"popularPlayOverlay").value(0);
        QVERIFY(overlay);
        QVERIFY(test::spinUntil([&] { return overlay->opacity() == 1; }, 3000));
        click(test::itemsNamed(card, u"popularPlayButton").value(0));
        QVERIFY(test::spinUntil([&] { return controllerOf(card)->isBusy(); }, 3000));
        QVERIFY(popular()->isPlayRunning());
        controllerOf(other)->play();
        QVERIFY(!controllerOf(other)->isBusy());

        QVERIFY(test::spinUntil([&] { return test::topPlayerView(*m_scene) != nullptr; }, 20000));
        QCOMPARE(navigator()->depth(), 3);
        const QVariantMap properties = navigator()->currentRoute()->properties();
        QCOMPARE(variantValue<CatalogItemModel>(properties.value(QStringLiteral("item")))->id, played.itemId);
        QVERIFY(variantValue<CatalogSourceModel>(properties.value(QStringLiteral("source")))->isActive);
        QVERIFY(test::spinUntil(
            [&] {
                platform::MpvVideoItem *video = test::topPlayerVideo(*m_scene);
                return video && video->frameShown();
            },
            20000));
        // Still one player.
        QCOMPARE(navigator()->depth(), 3);

        // Back: the list where it was, nothing running.
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 2 && popular() != nullptr; }));
        QVERIFY(test::spinUntil([&] { return !popular()->isPlayRunning(); }));
        QVERIFY(test::waitForFrame(window()));
        QVERIFY(std::abs(listOffset() - expected) < 0.5);
        QVERIFY(!controllerOf(card)->isBusy());

        // Another title's card opens its page; back to the list again.
        bringIntoView(other);
        const double before = listOffset();
        clickFace(other);
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        QCOMPARE(navigator()->depth(), 3);
        QCOMPARE(variantValue<CatalogItemModel>(test::topTitleController(*m_scene)->itemValue())->id,
                 itemOf(other).itemId);
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 2 && popular() != nullptr; }));
        QVERIFY(test::waitForFrame(window()));
        QVERIFY2(std::abs(listOffset() - before) < 1, qPrintable(QString::number(listOffset())));
        QVERIFY(!popular()->isRouteOpen());

        // "Voltar para a Home".
        click(find(QStringLiteral("popularBackButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QVERIFY(!m_scene->screen()->isRouteOpen());
    }

    // A scroll of the user's before 5 s: no peek.
    void earlyScrollCancelsThePeek()
    {
        click(find(QStringLiteral("popularButton")));
        QVERIFY(waitFor(QStringLiteral("popularView")));
        QVERIFY(test::spinUntil([&] {
            return popular() && popular()->bodyState() == PopularScreenController::BodyState::Shelves
                && list() != nullptr;
        }));
        QVERIFY(test::waitForFrame(window()));
        const QPoint middle =
            list()->mapToScene(QPointF(list()->width() / 2, list()->height() / 2)).toPoint();
        QTest::mouseMove(window(), middle);
        QWheelEvent wheel(middle, window()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window(), &wheel);
        QVERIFY(test::spinUntil([&] { return popular()->userScrolled(); }, 3000));
        QVERIFY(test::spinUntil([&] { return listOffset() > 100; }, 3000));
        QVERIFY(test::waitForQuiet(window(), 300));
        const double scrolled = listOffset();
        m_clock->advance(PopularScreenController::peekDelayMs);
        QVERIFY(test::waitForQuiet(window(), 300));
        QVERIFY(!popular()->peekDone());
        QCOMPARE(listOffset(), scrolled);
        click(find(QStringLiteral("popularCloseButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
    }
};

QTEST_MAIN(TestPopularJourney)
#include "tst_popular_journey.moc"
