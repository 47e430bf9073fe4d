/*
 * Checks the host that draws a navigator's routes, in a real window with real key and mouse
 * events. Each test gets a fresh QML scene holding a navigator, its host and a few screen
 * components, and pushes those components through the navigator as a program would. The built
 * items are then judged by the counters they keep themselves, by the slots the host wraps around
 * them, and by pixels grabbed from the window. Items are expected to exist as soon as a push
 * returns, while resizing, fading, focus and disposal are waited for.
 */
#include "app/navigator/Navigator.h"
#include "support/QmlScene.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;

namespace {

// The page component reports on itself: builds goes up when an instance is completed, replacements
// when its route gets new properties, escapes and clicks when input reaches it. Its closes
// property decides whether Escape closes it, and its escape result is made from its label. The
// overlay closes on Escape and has no mouse area of its own.
const char *const kScene = R"QML(
Item {
    id: root
    width: 800
    height: 600
    property alias navigator: nav

    Navigator { id: nav }
    NavigatorHost { id: host; anchors.fill: parent; navigator: nav; focus: true }

    property Component page: Component {
        Rectangle {
            id: page
            property string label
            property var session
            property bool closes: false
            property int escapes: 0
            property int builds: 0
            property int replacements: 0
            property bool sawRoute: false
            property int clicks: 0
            color: "#2050a0"
            Navigator.closesOnEscape: closes
            Navigator.escapeResult: "result of " + label
            Navigator.onEscapePressed: escapes++
            Navigator.onPropertiesReplaced: replacements++
            Component.onCompleted: {
                builds++;
                sawRoute = Navigator.route !== null && Navigator.navigator === nav;
            }
            Text {
                anchors.centerIn: parent
                text: page.label
                font.pixelSize: 64
                color: "white"
            }
            // A sharp edge that a blur over the page softens.
            Rectangle { x: 40; y: 40; width: 40; height: 40; color: "white" }
            MouseArea { anchors.fill: parent; onClicked: page.clicks++ }
        }
    }

    property Component overlay: Component {
        Rectangle {
            id: overlayPage
            property string label
            color: Qt.rgba(0, 0, 0, 0.42)
            Navigator.closesOnEscape: true
            Rectangle {
                anchors.centerIn: parent
                width: 320
                height: 200
                radius: 22
                color: "#F0171A22"
                Text { anchors.centerIn: parent; text: overlayPage.label; color: "white"; font.pixelSize: 24 }
            }
        }
    }

    // A screen whose text field takes Escape itself while it holds text.
    property Component fieldPage: Component {
        Item {
            property alias field: input
            Navigator.closesOnEscape: true
            TextInput {
                id: input
                objectName: "field"
                focus: true
                width: 200
                height: 30
                Keys.onEscapePressed: (event) => {
                    if (text.length > 0) {
                        text = "";
                        event.accepted = true;
                    } else {
                        event.accepted = false;
                    }
                }
            }
        }
    }
}
)QML";

// Climbs two parents from the screen's item and gives null when the screen or its first parent is
// missing. It depends on the host's nesting, so another layer inside the host means changing it
// here.
QQuickItem *slotOf(QQuickItem *screen)
{
    // screen -> screen area -> slot
    return screen && screen->parentItem() ? screen->parentItem()->parentItem() : nullptr;
}

// Looks among the slot's direct children only, so an item of that name deeper inside a screen is
// not picked up.
QQuickItem *belowBlurOf(QQuickItem *screen)
{
    QQuickItem *slot = slotOf(screen);
    return slot ? slot->findChild<QQuickItem *>(QStringLiteral("belowBlur"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

} // namespace

class TestNavigatorHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and cleanup after it, so no route or focus
    // carries over from one test to the next.
    void init();
    void cleanup();
    void screenIsBuiltWithItsPropertiesAndRoute();
    void overlayKeepsTheScreenBelowDrawnAndBlurred();
    void screenUnderAnOverlayTakesNoClicks();
    void sameKeyKeepsTheScreenInstance();
    void escapeClosesOnlyTheTopRoute();
    void escapeTakenInsideTheScreenDoesNotCloseIt();
    void closingItselfCompletesTheRoute();

private:
    QVariant component(const char *name) const
    {
        // Reads a Component property of the scene's root and wraps it as an object pointer, the
        // form in which the navigator is given a screen. The name has to be a property of the
        // root, such as "page" or "overlay".
        return QVariant::fromValue(m_root->property(name).value<QObject *>());
    }
    QQuickItem *push(const char *label, const QVariantMap &more = {})
    {
        // The label is inserted last, so it wins over a label among the extra properties.
        QVariantMap props = more;
        props.insert(QStringLiteral("label"), QString::fromLatin1(label));
        NavigatorRoute *route = m_nav->push(component("page"), props);
        return route->item();
    }
    // How far the red channel jumps across the left edge of the page's white
    // square: sharp when drawn as it is, small when blurred.
    int squareEdgeStep()
    {
        // The square's left edge is at x = 40 and it spans y 40 to 80, so the two samples lie 8
        // pixels to either side of the edge at mid height. Drawn sharp, the red values are 255 and
        // 32, a step of 223.
        const QImage shot = m_window->grabWindow();
        return qAbs(qRed(shot.pixel(48, 60)) - qRed(shot.pixel(32, 60)));
    }

    std::unique_ptr<test::QmlScene> m_scene;
    QQuickWindow *m_window = nullptr; // the scene's
    QQuickItem *m_root = nullptr;     // the scene's
    // Belongs to the QML scene and is valid only between init and cleanup.
    Navigator *m_nav = nullptr;
};

void TestNavigatorHost::init()
{
    m_scene = std::make_unique<test::QmlScene>();
    QVERIFY(m_scene->load(QString::fromUtf8(kScene), QSize(800, 600)));
    m_window = m_scene->window();
    m_root = m_scene->root();
    // The root exposes its navigator through an alias, so this is the same object the host in the
    // scene is bound to.
    m_nav = qobject_cast<Navigator *>(m_root->property("navigator").value<QObject *>());
    QVERIFY(m_nav);
}

void TestNavigatorHost::cleanup()
{
    // The plain pointers refer into the scene and are cleared before it is destroyed.
    m_nav = nullptr;
    m_root = nullptr;
    m_window = nullptr;
    m_scene.reset();
}

void TestNavigatorHost::screenIsBuiltWithItsPropertiesAndRoute()
{
    QQuickItem *home = push("Home", {{QStringLiteral("session"), QStringLiteral("s1")}});
    QVERIFY(home);
    QCOMPARE(home->property("label").toString(), QStringLiteral("Home"));
    QCOMPARE(home->property("session").toString(), QStringLiteral("s1"));
    // The page reads its attached route and navigator while it is being completed, so the host has
    // to make them known before that, not after the item is built.
    QVERIFY2(home->property("sawRoute").toBool(), "the route is known in Component.onCompleted");
    QCOMPARE(home->size(), QSizeF(800, 600));
    // The host fills the root, so a new root size has to pass through it to the screen. That may
    // take a moment, unlike the first size.
    m_root->setSize(QSizeF(900, 640));
    QTRY_COMPARE(home->size(), QSizeF(900, 640));
}

void TestNavigatorHost::overlayKeepsTheScreenBelowDrawnAndBlurred()
{
    QQuickItem *home = push("Home");
    const int sharpStep = squareEdgeStep();
    // Makes sure the unblurred edge is clearly visible first; without that, the later comparison
    // would prove nothing.
    QVERIFY2(sharpStep > 150, qPrintable(QString::number(sharpStep)));
    NavigatorRoute *settings = m_nav->pushOverlay(
        component("overlay"), {{QStringLiteral("label"), QStringLiteral("Configuracoes")}}, 14);
    QQuickItem *overlay = settings->item();
    QVERIFY(overlay);

    QVERIFY(slotOf(home)->isVisible());
    QVERIFY(slotOf(overlay)->isVisible());
    // The blur item that shows is the one in the slot of the screen below, not the one in the
    // overlay's slot.
    QVERIFY(belowBlurOf(home)->isVisible());
    QCOMPARE(belowBlurOf(home)->property("sigma").toReal(), 14.0);
    QVERIFY(!belowBlurOf(overlay)->isVisible());
    // The overlay's fade-in; the render loop drives it frame by frame.
    QTRY_COMPARE(slotOf(overlay)->opacity(), 1.0);
    // Taken once the fade is over. The overlay's 42 percent black alone would shrink the step from
    // 223 to about 129, still well over a third, so passing the next check takes a real blur.
    const int blurredStep = squareEdgeStep();
    QVERIFY2(blurredStep * 3 < sharpStep,
             qPrintable(QStringLiteral("%1 / %2").arg(blurredStep).arg(sharpStep)));

    // An opaque screen over both hides them.
    QQuickItem *detail = push("Detail");
    QVERIFY(slotOf(detail)->isVisible());
    QVERIFY(!slotOf(overlay)->isVisible());
    QVERIFY(!slotOf(home)->isVisible());

    // Both slots have to come back at once. The same item pointers are used again, so the hidden
    // screens were kept and not rebuilt.
    m_nav->pop();
    QVERIFY(slotOf(overlay)->isVisible());
    QVERIFY(slotOf(home)->isVisible());
    m_nav->pop();
    QVERIFY(slotOf(home)->isVisible());
    QVERIFY(!belowBlurOf(home)->isVisible());
}

void TestNavigatorHost::screenUnderAnOverlayTakesNoClicks()
{
    QQuickItem *home = push("Home");
    // This point lies outside the overlay's centred panel, which covers x 240 to 560 and y 200 to
    // 400. The first click proves that the page does react there.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(home->property("clicks").toInt(), 1);

    m_nav->pushOverlay(component("overlay"), {{QStringLiteral("label"), QStringLiteral("Favoritos")}}, 14);
    // Nothing in the overlay takes the mouse, so it is the host that has to keep the click from
    // the page below.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(home->property("clicks").toInt(), 1);
}

void TestNavigatorHost::sameKeyKeepsTheScreenInstance()
{
    const QString homeKey = QStringLiteral("home-1-2");
    NavigatorRoute *route = m_nav->replaceAll(component("page"),
                                              {{QStringLiteral("label"), QStringLiteral("Home")},
                                               {QStringLiteral("session"), QStringLiteral("s1")}},
                                              homeKey);
    // A guarded pointer, so the end of the test can see when this item is deleted.
    QPointer<QQuickItem> first = route->item();
    QVERIFY(first);

    m_nav->replaceCurrent(component("page"),
                          {{QStringLiteral("label"), QStringLiteral("Home")},
                           {QStringLiteral("session"), QStringLiteral("s2")}},
                          homeKey);
    QCOMPARE(m_nav->currentRoute()->item(), first.data());
    QCOMPARE(first->property("session").toString(), QStringLiteral("s2"));
    // Still one build with one replacement: the new session was written into the living item.
    QCOMPARE(first->property("builds").toInt(), 1);
    QCOMPARE(first->property("replacements").toInt(), 1);

    m_nav->replaceCurrent(component("page"),
                          {{QStringLiteral("label"), QStringLiteral("Home")},
                           {QStringLiteral("session"), QStringLiteral("s3")}},
                          QStringLiteral("home-1-3"));
    QQuickItem *fresh = m_nav->currentRoute()->item();
    // The new key gives a second item, whose own counters start again, so its builds value is 1
    // too.
    QVERIFY(fresh && fresh != first);
    QCOMPARE(fresh->property("session").toString(), QStringLiteral("s3"));
    QCOMPARE(fresh->property("builds").toInt(), 1);
    QTRY_VERIFY(first.isNull()); // the old screen is disposed
}

void TestNavigatorHost::escapeClosesOnlyTheTopRoute()
{
    QQuickItem *home = push("Home");
    QQuickItem *detail = push("Detail", {{QStringLiteral("closes"), true}});
    NavigatorRoute *detailRoute = m_nav->currentRoute();
    QQuickItem *history = push("History", {{QStringLiteral("closes"), true}});
    NavigatorRoute *historyRoute = m_nav->currentRoute();
    QSignalSpy historyDone(historyRoute, &NavigatorRoute::completed);
    // Key presses go to the window's active focus item, so some item must hold the focus before
    // Escape is sent.
    QVERIFY(history->hasActiveFocus() || m_window->activeFocusItem());

    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(historyDone.count(), 1);
    // The completed signal carries the result as its first argument, here the text the page
    // derives from its label.
    QCOMPARE(historyDone.first().first().toString(), QStringLiteral("result of History"));
    QCOMPARE(m_nav->currentRoute(), detailRoute);
    // Detail became the top route through this very key press and must not hear it as well.
    QCOMPARE(detail->property("escapes").toInt(), 0);

    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_nav->depth(), 1);

    // The home does not close on Escape; it hears it.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_nav->depth(), 1);
    QCOMPARE(home->property("escapes").toInt(), 1);
}

void TestNavigatorHost::escapeTakenInsideTheScreenDoesNotCloseIt()
{
    push("Home");
    NavigatorRoute *search = m_nav->push(component("fieldPage"));
    auto *field = search->item()->findChild<QQuickItem *>(QStringLiteral("field"));
    QVERIFY(field);
    // Without the focus the key would not pass through the field first, and the test would check
    // the wrong path.
    QTRY_VERIFY(field->hasActiveFocus());
    field->setProperty("text", QStringLiteral("duna"));

    // The field holds text, so it empties itself and accepts the key; the event goes no further
    // and the route stays.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_nav->depth(), 2);
    QCOMPARE(field->property("text").toString(), QString());

    // Now empty, the field declines the same key, which travels on and closes the route.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(m_nav->depth(), 1);
}

void TestNavigatorHost::closingItselfCompletesTheRoute()
{
    push("Home");
    QQuickItem *detail = push("Detail");
    NavigatorRoute *route = m_nav->currentRoute();
    QSignalSpy done(route, &NavigatorRoute::completed);
    // With false, the attached object is looked up and not created. The page uses attached
    // properties, so it already has one.
    auto *attached = qobject_cast<NavigatorAttached *>(qmlAttachedPropertiesObject<Navigator>(detail, false));
    QVERIFY(attached);
    QVERIFY(attached->close(QStringLiteral("back")));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toString(), QStringLiteral("back"));
    QCOMPARE(m_nav->depth(), 1);
}

// Needs the full GUI application, since windows are shown and grabbed.
QTEST_MAIN(TestNavigatorHost)
#include "tst_navigatorhost.moc"
