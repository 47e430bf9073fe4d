// The trending banner's rotation on the fake clock: which slides the timer,
// the arrows and the dots move to, when the timer moves nothing, and that it
// ends with the banner.

#include "controller/home/TrendingBannerController.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Runs a TrendingBannerController on a fake clock and records the slides it asks for. Banner plays
// the page view: it logs each requested move and confirms it at once through pageBecameCurrent, so
// the current index is up to date before the next turn of the timer. Each test creates the clock
// before its banner, then advances time or calls the controller and compares the logged moves. The
// period is taken from the controller, so the tests follow its value.
constexpr int periodMs = TrendingBannerController::rotationPeriodMs;

// A banner whose view settles on every page it is asked to move to, as the
// page view does at the end of its animation.
struct Banner {
    // Held by pointer so that a test can destroy the controller alone and still read moves.
    std::unique_ptr<TrendingBannerController> rotation = std::make_unique<TrendingBannerController>();
    QList<int> moves;

    explicit Banner(int count, bool start = true)
    {
        // The lambda captures this, so a Banner has to stay where it was built. With the
        // controller as context object, the connection ends when the controller does.
        QObject::connect(rotation.get(), &TrendingBannerController::moveRequested, rotation.get(),
                         [this](int index, int durationMs) {
                             // On a mismatch QCOMPARE returns from the lambda, so the move is
                             // neither logged nor confirmed.
                             QCOMPARE(durationMs, TrendingBannerController::slideMoveMs);
                             moves.append(index);
                             rotation->pageBecameCurrent(index);
                         });
        rotation->setCount(count);
        rotation->setAttached(count > 0);
        rotation->setShown(true);
        if (start)
            rotation->startRotation();
    }
};

} // namespace

class TrendingBannerControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timerTurnsSlides_data();
    void timerTurnsSlides();
    void arrowsAndDots_data();
    void arrowsAndDots();
    void manualMovesKeepTheTimer();
    void swipeSetsTheCurrentSlide();
    void endsWithTheBanner();
};

void TrendingBannerControllerTest::timerTurnsSlides_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QList<int>>("moves"); // after four periods

    QTest::newRow("one slide never turns") << 1 << true << false << QList<int>{};
    QTest::newRow("no slide") << 0 << true << false << QList<int>{};
    // Starting on slide 0, four periods give 1, 0, 1, 0: each turn goes on from the slide
    // confirmed last and wraps after the final one.
    QTest::newRow("two alternate") << 2 << true << false << QList<int>{1, 0, 1, 0};
    QTest::newRow("three wrap to the first") << 3 << true << false << QList<int>{1, 2, 0, 1};
    QTest::newRow("the pointer does not hold it") << 3 << true << true << QList<int>{1, 2, 0, 1};
    QTest::newRow("not on screen: no turn") << 3 << false << false << QList<int>{};
}

void TrendingBannerControllerTest::timerTurnsSlides()
{
    QFETCH(int, count);
    QFETCH(bool, shown);
    QFETCH(bool, hovered);
    QFETCH(QList<int>, moves);

    FakeClock clock;
    Banner banner(count);
    // Set after the rotation has started, so the hidden row shows that a timer already started
    // moves nothing while the banner is off screen.
    banner.rotation->setShown(shown);
    banner.rotation->setHovered(hovered);
    // Stopping 1 ms short pins the first turn to exactly one period. The next two steps add 1 ms
    // and three periods, which completes the four.
    clock.advance(periodMs - 1);
    QVERIFY(banner.moves.isEmpty());
    clock.advance(1);
    clock.advance(3 * periodMs);
    QCOMPARE(banner.moves, moves);
    QCOMPARE(banner.rotation->currentIndex(), moves.isEmpty() ? 0 : moves.last());
}

void TrendingBannerControllerTest::arrowsAndDots_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("press"); // "previous", "next" or a dot's index
    QTest::addColumn<int>("to");        // -1: no move

    QTest::newRow("previous on the first goes to the last") << 2 << 0 << "previous" << 1;
    QTest::newRow("previous") << 3 << 2 << "previous" << 1;
    QTest::newRow("next on the last wraps") << 3 << 2 << "next" << 0;
    QTest::newRow("next") << 3 << 0 << "next" << 1;
    QTest::newRow("a dot") << 4 << 0 << "2" << 2;
    QTest::newRow("a dot out of range is kept within") << 4 << 0 << "9" << 3;
    QTest::newRow("one slide: no arrow move") << 1 << 0 << "next" << -1;
    QTest::newRow("one slide: previous") << 1 << 0 << "previous" << -1;
}

void TrendingBannerControllerTest::arrowsAndDots()
{
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(QString, press);
    QFETCH(int, to);

    FakeClock clock;
    // The rotation is not started, so a logged move can come only from the press.
    Banner banner(count, false);
    // Places the banner on its starting slide as a swipe would, without adding to moves.
    banner.rotation->pageBecameCurrent(from);
    if (press == QLatin1String("previous"))
        banner.rotation->goPrevious();
    else if (press == QLatin1String("next"))
        banner.rotation->goNext();
    else
        banner.rotation->goTo(press.toInt());
    QCOMPARE(banner.moves, to < 0 ? QList<int>{} : QList<int>{to});
    QCOMPARE(banner.rotation->currentIndex(), to < 0 ? from : to);

    // Detached from its page view, nothing moves.
    banner.rotation->setAttached(false);
    banner.rotation->goNext();
    banner.rotation->goTo(0);
    QCOMPARE(banner.moves.size(), to < 0 ? 0 : 1);
}

void TrendingBannerControllerTest::manualMovesKeepTheTimer()
{
    FakeClock clock;
    Banner banner(3);
    clock.advance(periodMs - 100);
    banner.rotation->goNext(); // to 1; the timer is not restarted
    clock.advance(100);
    // The timer's turn comes 100 ms after the manual move and continues from slide 1 to slide 2.
    QCOMPARE(banner.moves, (QList<int>{1, 2}));
    // startRotation replaces the running timer.
    clock.advance(periodMs - 100);
    banner.rotation->startRotation();
    clock.advance(100);
    // A full period has passed since the last turn, but only 100 ms since the restart, so the
    // replaced timer must not have fired.
    QCOMPARE(banner.moves.size(), 2);
    clock.advance(periodMs - 100);
    QCOMPARE(banner.moves, (QList<int>{1, 2, 0}));
}

void TrendingBannerControllerTest::swipeSetsTheCurrentSlide()
{
    FakeClock clock;
    Banner banner(3);
    QSignalSpy changed(banner.rotation.get(), &TrendingBannerController::currentIndexChanged);
    banner.rotation->pageBecameCurrent(2);
    banner.rotation->pageBecameCurrent(2);
    // Reporting the slide that is already current emits nothing, so two calls give one signal.
    QCOMPARE(changed.count(), 1);
    clock.advance(periodMs);
    QCOMPARE(banner.moves, QList<int>{0}); // the next one after the swiped-to slide
    // A shorter list keeps the current slide within it.
    banner.rotation->pageBecameCurrent(2);
    banner.rotation->setCount(2);
    // With two slides the highest index is 1, so the current 2 is lowered to it.
    QCOMPARE(banner.rotation->currentIndex(), 1);
}

void TrendingBannerControllerTest::endsWithTheBanner()
{
    FakeClock clock;
    {
        // The inner scope ends this banner before the second one is made on the same clock.
        Banner banner(3);
        QVERIFY(banner.rotation->isRotating());
        banner.rotation->dispose();
        QVERIFY(!banner.rotation->isRotating());
        clock.advance(3 * periodMs);
        QVERIFY(banner.moves.isEmpty());
        banner.rotation->startRotation(); // ended for good
        QVERIFY(!banner.rotation->isRotating());
    }
    Banner banner(3);
    banner.rotation.reset(); // destroyed with its timer
    // A timer that outlived the controller would come due in these three periods.
    clock.advance(3 * periodMs);
    QVERIFY(banner.moves.isEmpty());
}

QTEST_GUILESS_MAIN(TrendingBannerControllerTest)
#include "tst_trending_banner_controller.moc"
