/*
 * Exercises the navigator's route stack on its own, with no window and no host drawing the
 * screens, so a screen is just a URL carried by its route. The tests push routes, end them in
 * different ways and check the outcome from three sides: the value an awaiting opener receives,
 * the completed signal, and the rows of the route list model. Completion is expected to be
 * synchronous, so the checks follow the call directly without running an event loop. Ended routes
 * are still read afterwards, which relies on their deletion being put off.
 */
#include "app/navigator/Navigator.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <functional>
#include <memory>

using namespace telvora;

using EndAction = std::function<void(Navigator &)>;
// Needed so a test table can hold a function: QTest::addColumn and QFETCH go through the meta type
// system. The macro has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(EndAction)

namespace {

// Records what a route completed with, the way an opener awaiting it sees it.
struct Awaited {
    bool done = false;
    QVariant result;
};

// Runs at once up to the co_await and then stays suspended until the route ends. The shared
// pointer is taken by value, so the coroutine keeps its target alive even when a failed check
// makes the test function return early.
QCoro::Task<> awaitRoute(NavigatorRoute *route, std::shared_ptr<Awaited> out)
{
    // The result is stored before done is set, so a test that sees done may read the result.
    out->result = co_await route->awaitResult();
    out->done = true;
}

QString screen(const char *name)
{
    // "Home" becomes "qrc:/screens/Home.qml". Tests compare this text with what a route reports as
    // its screen.
    return QStringLiteral("qrc:/screens/%1.qml").arg(QLatin1String(name));
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void popCompletesTheOpenersAwaitWithTheResult();
    // Qt Test pairs this with the slot of the same name without _data: the table is filled first,
    // then the test runs once per row.
    void routeEndsWithoutValue_data();
    void routeEndsWithoutValue();
    void awaitingACompletedRouteReturnsAtOnce();
    void drawnRoutesAndBlur_data();
    void drawnRoutesAndBlur();
    void replaceAllClosesEveryRouteTopFirst();
    void replaceCurrentOnlyTouchesTheTop();
    void sameKeyKeepsTheRoute_data();
    void sameKeyKeepsTheRoute();
    void escapeGoesToTheTopRouteOnly();
    void escapeOnARouteThatDoesNotClose();
    void openerMayPushFromItsCompletionHandler();
    void modelStaysConsistent();
};

void TestNavigator::popCompletesTheOpenersAwaitWithTheResult()
{
    Navigator nav;
    nav.push(screen("Home"));
    NavigatorRoute *detail = nav.push(screen("Detail"), {{QStringLiteral("id"), 7}});
    auto seen = std::make_shared<Awaited>();
    auto task = awaitRoute(detail, seen);
    // The coroutine has already started here, so a false value means it is waiting on the open
    // route, not that it has yet to run.
    QVERIFY(!seen->done);

    // The value goes to the route being popped, the top one, and its opener has resumed by the
    // time pop() returns.
    QVERIFY(nav.pop(QVariantMap{{QStringLiteral("favorite"), true}}));

    QVERIFY(seen->done);
    QCOMPARE(seen->result.toMap().value(QStringLiteral("favorite")).toBool(), true);
    QCOMPARE(nav.depth(), 1);
    QCOMPARE(nav.currentRoute()->screen().toString(), screen("Home"));
}

// Each row ends the top route of a Home, Detail stack in another way. With two routes, going back
// to the first one closes just Detail, so the same checks fit each row.
void TestNavigator::routeEndsWithoutValue_data()
{
    QTest::addColumn<EndAction>("end");

    QTest::newRow("pop without value") << EndAction([](Navigator &n) { n.pop(); });
    QTest::newRow("replaced in place")
        << EndAction([](Navigator &n) { n.replaceCurrent(screen("Similar")); });
    QTest::newRow("replace every route") << EndAction([](Navigator &n) { n.replaceAll(screen("Gate")); });
    QTest::newRow("back to the first route") << EndAction([](Navigator &n) { n.popToFirst(); });
    QTest::newRow("removed") << EndAction([](Navigator &n) { n.remove(n.currentRoute()); });
}

void TestNavigator::routeEndsWithoutValue()
{
    QFETCH(EndAction, end);
    Navigator nav;
    nav.push(screen("Home"));
    NavigatorRoute *detail = nav.push(screen("Detail"));
    auto seen = std::make_shared<Awaited>();
    auto task = awaitRoute(detail, seen);
    // Attached before the route ends, so a second completed signal from the same action would be
    // counted as well.
    QSignalSpy completed(detail, &NavigatorRoute::completed);

    end(nav);

    QVERIFY(seen->done);
    // No value reaches the opener as an invalid QVariant, and the route itself tells the same
    // through hasResult().
    QVERIFY(!seen->result.isValid());
    QCOMPARE(completed.count(), 1);
    QVERIFY(detail->isCompleted());
    QVERIFY(!detail->hasResult());
}

void TestNavigator::awaitingACompletedRouteReturnsAtOnce()
{
    // Held by pointer so that the test can destroy the navigator while a route is still open.
    auto nav = std::make_unique<Navigator>();
    NavigatorRoute *route = nav->push(screen("Detail"));
    // Turns null if the route object is deleted, which tells a deferred deletion from an immediate
    // one.
    QPointer<NavigatorRoute> guard(route);
    nav->pop(3);
    QVERIFY(guard); // deleted later, not under the opener
    auto seen = std::make_shared<Awaited>();
    auto task = awaitRoute(route, seen);
    QVERIFY(seen->done);
    QCOMPARE(seen->result.toInt(), 3);

    // A route still open when its navigator goes away completes with none.
    NavigatorRoute *open = nav->push(screen("Detail"));
    auto late = std::make_shared<Awaited>();
    auto lateTask = awaitRoute(open, late);
    // The opener is still suspended here. Destroying the navigator has to resume it, or it would
    // wait for good.
    nav.reset();
    QVERIFY(late->done);
    QVERIFY(!late->result.isValid());
}

// Stacks are written bottom first: 'S' an opaque screen, 'O14' an overlay
// blurring what lies below with sigma 14.
void TestNavigator::drawnRoutesAndBlur_data()
{
    // The three lists run in parallel, one entry per route. A blur stands on the row that gets
    // blurred, not on the overlay causing it: S under O14 gives 14 and 0.
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QList<bool>>("shown");
    QTest::addColumn<QList<qreal>>("blur");

    QTest::newRow("one screen") << QStringList{"S"} << QList<bool>{true} << QList<qreal>{0};
    QTest::newRow("screen over screen hides it")
        << QStringList{"S", "S"} << QList<bool>{false, true} << QList<qreal>{0, 0};
    QTest::newRow("overlay keeps the screen below, blurred")
        << QStringList{"S", "O14"} << QList<bool>{true, true} << QList<qreal>{14, 0};
    QTest::newRow("overlay without blur")
        << QStringList{"S", "O0"} << QList<bool>{true, true} << QList<qreal>{0, 0};
    // Blurs combine as the root of the summed squares, not as a plain sum: the screen under 6 and
    // 8 gets sqrt(36 + 64) = 10, while the lower overlay gets just the 8 above it.
    QTest::newRow("two overlays add up their blur")
        << QStringList{"S", "O6", "O8"} << QList<bool>{true, true, true} << QList<qreal>{10, 8, 0};
    QTest::newRow("only the screens down to the first opaque one")
        << QStringList{"S", "S", "O14"} << QList<bool>{false, true, true} << QList<qreal>{0, 14, 0};
    // A hidden row reports no blur: the lower screen has an overlay of 14 directly above it and
    // still gives 0.
    QTest::newRow("opaque screen over an overlay hides both")
        << QStringList{"S", "O14", "S"} << QList<bool>{false, false, true} << QList<qreal>{0, 0, 0};
}

void TestNavigator::drawnRoutesAndBlur()
{
    QFETCH(QStringList, stack);
    QFETCH(QList<bool>, shown);
    QFETCH(QList<qreal>, blur);

    Navigator nav;
    for (const QString &entry : stack) {
        // The digits after the letter are the sigma, so "O14" pushes an overlay with 14 and "O0"
        // one that leaves what is below sharp.
        if (entry.startsWith(QLatin1Char('O')))
            nav.pushOverlay(screen("Overlay"), {}, entry.mid(1).toDouble());
        else
            nav.push(screen("Screen"));
    }
    RouteListModel *model = nav.routes();
    QCOMPARE(model->rowCount(), stack.size());
    for (int row = 0; row < stack.size(); ++row) {
        const QModelIndex index = model->index(row);
        QCOMPARE(model->data(index, RouteListModel::ShownRole).toBool(), shown[row]);
        QCOMPARE(model->data(index, RouteListModel::BelowBlurRole).toReal(), blur[row]);
        QCOMPARE(model->data(index, RouteListModel::CurrentRole).toBool(), row == stack.size() - 1);
    }
}

void TestNavigator::replaceAllClosesEveryRouteTopFirst()
{
    Navigator nav;
    // A braced list is evaluated from left to right, so Home is pushed first and Settings ends on
    // top.
    QList<NavigatorRoute *> old{nav.push(screen("Home")), nav.push(screen("Detail")),
                                nav.pushOverlay(screen("Settings"), {}, 14)};
    QStringList order;
    for (NavigatorRoute *r : old)
        connect(r, &NavigatorRoute::completed, this, [&order, r] { order << r->screen().toString(); });

    NavigatorRoute *gate = nav.replaceAll(screen("Gate"));

    QCOMPARE(nav.depth(), 1);
    QCOMPARE(nav.currentRoute(), gate);
    QCOMPARE(order, (QStringList{screen("Settings"), screen("Detail"), screen("Home")}));
    // The closed routes are still readable because no event loop has run since replaceAll().
    for (NavigatorRoute *r : old)
        QVERIFY(!r->hasResult());
}

void TestNavigator::replaceCurrentOnlyTouchesTheTop()
{
    Navigator nav;
    NavigatorRoute *home = nav.push(screen("Home"));
    NavigatorRoute *detail = nav.push(screen("Detail"), {{QStringLiteral("id"), 1}});
    QSignalSpy homeDone(home, &NavigatorRoute::completed);

    NavigatorRoute *similar = nav.replaceCurrent(screen("Detail"), {{QStringLiteral("id"), 2}});

    // Both routes name the same screen, but neither has a key, and an equal screen alone does not
    // keep a route.
    QVERIFY(similar != detail);
    QVERIFY(detail->isCompleted());
    QCOMPARE(nav.depth(), 2);
    QCOMPARE(nav.routeAt(0), home);
    QCOMPARE(nav.routeAt(1), similar);
    QCOMPARE(similar->properties().value(QStringLiteral("id")).toInt(), 2);
    QCOMPARE(homeDone.count(), 0);

    // On an empty stack it is a push.
    Navigator empty;
    // There is nothing to complete on an empty stack; the call still has to return the new route.
    QVERIFY(empty.replaceCurrent(screen("Gate")));
    QCOMPARE(empty.depth(), 1);
}

void TestNavigator::sameKeyKeepsTheRoute_data()
{
    // The first column picks the call under test, the keys belong to the route pushed first and to
    // its replacement, and the last tells whether the first route object must survive.
    QTest::addColumn<bool>("replaceAll");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("secondKey");
    QTest::addColumn<bool>("kept");

    QTest::newRow("current, same key") << false << "home-1-2"
                                       << "home-1-2" << true;
    QTest::newRow("current, new key") << false << "prehome-login"
                                      << "prehome-register" << false;
    // Two empty keys do not count as equal; otherwise routes without a key would be taken for one
    // another.
    QTest::newRow("current, no key") << false << ""
                                     << "" << false;
    QTest::newRow("all, same key") << true << "home-1-2"
                                   << "home-1-2" << true;
    QTest::newRow("all, new key") << true << "home-1-2"
                                  << "home-1-3" << false;
}

void TestNavigator::sameKeyKeepsTheRoute()
{
    QFETCH(bool, replaceAll);
    QFETCH(QString, firstKey);
    QFETCH(QString, secondKey);
    QFETCH(bool, kept);

    Navigator nav;
    NavigatorRoute *first = nav.push(screen("Keyed"), {{QStringLiteral("session"), "s1"}}, firstKey);
    // For replaceAll the keyed route is put under an overlay, so it has to be recognised below the
    // top while the overlay above it is still closed.
    NavigatorRoute *above = replaceAll ? nav.pushOverlay(screen("Settings")) : nullptr;
    if (!replaceAll)
        QCOMPARE(nav.currentRoute(), first);
    QSignalSpy replaced(first, &NavigatorRoute::propertiesReplaced);
    QSignalSpy firstDone(first, &NavigatorRoute::completed);

    const QVariantMap next{{QStringLiteral("session"), "s2"}};
    NavigatorRoute *result = replaceAll ? nav.replaceAll(screen("Keyed"), next, secondKey)
                                        : nav.replaceCurrent(screen("Keyed"), next, secondKey);

    QCOMPARE(nav.depth(), 1);
    QCOMPARE(nav.currentRoute(), result);
    // The new properties arrive in both cases, on the kept route as well as on a new one.
    QCOMPARE(result->properties().value(QStringLiteral("session")).toString(), QStringLiteral("s2"));
    if (above)
        QVERIFY(above->isCompleted());
    // A kept route announces its new properties and stays open; a replaced one completes and never
    // signals a change of properties.
    if (kept) {
        QCOMPARE(result, first);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(firstDone.count(), 0);
    } else {
        QVERIFY(result != first);
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(firstDone.count(), 1);
    }
}

void TestNavigator::escapeGoesToTheTopRouteOnly()
{
    Navigator nav;
    NavigatorRoute *home = nav.push(screen("Home"));
    NavigatorRoute *detail = nav.push(screen("Detail"));
    detail->setClosesOnEscape(true);
    NavigatorRoute *history = nav.pushOverlay(screen("History"), {}, 14);
    history->setClosesOnEscape(true);
    history->setEscapeResult(QStringLiteral("closed by escape"));
    auto seen = std::make_shared<Awaited>();
    auto task = awaitRoute(history, seen);
    QSignalSpy detailEscape(detail, &NavigatorRoute::escapePressed);
    QSignalSpy detailDone(detail, &NavigatorRoute::completed);

    // Both upper routes close on Escape, so a key press handled twice would take Detail along with
    // History.
    QVERIFY(nav.handleEscape());

    QVERIFY(seen->done);
    QCOMPARE(seen->result.toString(), QStringLiteral("closed by escape"));
    QCOMPARE(nav.currentRoute(), detail);
    QCOMPARE(detailEscape.count(), 0);
    QCOMPARE(detailDone.count(), 0);

    // Detail is now the top and closes too, but it was given no escape result and so completes
    // without a value.
    QVERIFY(nav.handleEscape());
    QCOMPARE(nav.currentRoute(), home);
    QVERIFY(!detail->hasResult());
}

void TestNavigator::escapeOnARouteThatDoesNotClose()
{
    Navigator nav;
    // With no route to receive it, the key is reported as not handled.
    QVERIFY(!nav.handleEscape());

    NavigatorRoute *home = nav.push(screen("Home"));
    NavigatorRoute *player = nav.push(screen("Player"));
    QSignalSpy homeEscape(home, &NavigatorRoute::escapePressed);
    QSignalSpy playerEscape(player, &NavigatorRoute::escapePressed);

    // A screen with its own Escape rule (the player leaving full screen
    // first) hears the key and stays.
    QVERIFY(!nav.handleEscape());
    QCOMPARE(playerEscape.count(), 1);
    QCOMPARE(homeEscape.count(), 0);
    QCOMPARE(nav.depth(), 2);

    player->setClosesOnEscape(true);
    QVERIFY(nav.handleEscape());
    QCOMPARE(nav.depth(), 1);
    // The home does not close on Escape.
    QVERIFY(!nav.handleEscape());
    QCOMPARE(nav.depth(), 1);
    QCOMPARE(homeEscape.count(), 1);
}

void TestNavigator::openerMayPushFromItsCompletionHandler()
{
    Navigator nav;
    nav.push(screen("Home"));
    NavigatorRoute *detail = nav.push(screen("Detail"));
    NavigatorRoute *pushed = nullptr;
    // Runs inside pop(), while the navigator is still closing Detail, and changes the stack from
    // there.
    connect(detail, &NavigatorRoute::completed, this, [&] { pushed = nav.push(screen("Player")); });

    nav.pop();

    QVERIFY(pushed);
    // Home and Player remain. The closed route has to be out of the stack in a way that does not
    // take the newly pushed one with it.
    QCOMPARE(nav.depth(), 2);
    QCOMPARE(nav.currentRoute(), pushed);
    QCOMPARE(nav.routes()->rowCount(), 2);
}

void TestNavigator::modelStaysConsistent()
{
    Navigator nav;
    // Attached before the first push, so the tester checks the model's signals and indexes through
    // each change below. In this mode a violation fails the test.
    QAbstractItemModelTester tester(nav.routes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(nav.routes(), &QAbstractItemModel::dataChanged);

    nav.push(screen("Home"), {}, QStringLiteral("home"));
    nav.pushOverlay(screen("Settings"), {}, 14);
    // Only the home's state changed: it is no longer current and is blurred.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);

    nav.push(screen("Detail"));
    nav.replaceCurrent(screen("Similar"));
    nav.pushOverlay(screen("History"), {}, 14);
    nav.handleEscape();
    nav.pop(1);
    // Leaves the home, whose key is "home", so the next replaceAll keeps that route while the one
    // after it, without a key, puts a new route in its place.
    nav.popToFirst();
    nav.replaceAll(screen("Home"), {}, QStringLiteral("home"));
    nav.replaceAll(screen("Gate"));
    nav.remove(nav.currentRoute());
    QCOMPARE(nav.routes()->rowCount(), 0);
    QCOMPARE(nav.depth(), 0);
}

QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
