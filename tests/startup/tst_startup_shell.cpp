/*
 * Tests the start-up shell inside one process: preparing the window, the timed show, maximise and
 * focus after the first frame, the page colour before the root screen is built, and the loading of
 * the root QML. Fakes log the window and backdrop calls in order, while other slots use real Qt
 * windows on the offscreen platform, with FakeClock supplying time where delays matter. The window
 * service, the configuration and the once-per-run flag are shared by the whole process, so slot
 * order matters and shared state is put back after use. main() sets up displays, data folder and
 * environment before the application object exists.
 */
#include "support/FakeWindowService.h"
#include "ImageLoadWarning.h"

#include "app/PlayerApp.h"
#include "app/navigator/Navigator.h"
#include "app/StartUp.h"
#include "platform/TokenProtector.h"
#include "platform/window/BackdropEffectService.h"
#include "platform/window/QtWindowService.h"
#include "core/AppConfig.h"
#include "service/image/LocalImageCacheService.h"
#include "support/FakeClock.h"
#include "support/LoopbackPort.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QScopeGuard>
#include <QTest>

using namespace telvora;
using telvora::test::FakeClock;
using telvora::test::FakeWindowService;

namespace {

// Logs the calls it gets and lets each of the two steps fail on its own, so a test can tell "not
// asked" from "asked and refused".
class FakeBackdrop final : public platform::BackdropEffectService
{
public:
    bool initializes = true;
    bool applies = true;
    QStringList calls;
    bool initialize() override
    {
        calls.append(QStringLiteral("initialize"));
        return initializes;
    }
    bool setEffect(int effect, const QColor &tint, bool dark) override
    {
        // The tint is written as #AARRGGBB and the flag as 1 or 0, so a transparent dark effect 5
        // reads setEffect(5,#00000000,1).
        calls.append(
            QStringLiteral("setEffect(%1,%2,%3)").arg(effect).arg(tint.name(QColor::HexArgb)).arg(dark));
        return applies;
    }
};

// Null when no display has that name; the names come from the screen configuration that main()
// writes.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

// Top-left corner for a window of this size. The area's own origin is added, which matters on a
// second display: 1280x720 in an area of 1600x900 at (1920, 0) gives x = 1920 + 160 = 2080 and y =
// 0 + 90 = 90.
QPoint centredIn(const QRect &area, const QSize &size)
{
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

// Collects QML and Qt warnings while it lives.
struct WarningCollector {
    // A Qt message handler is a plain function pointer, so the lambda below cannot capture the
    // object and reaches the list through this static. That allows one living collector at a time.
    static inline QStringList *sink = nullptr;
    QStringList warnings;
    QtMessageHandler previous;
    WarningCollector()
    {
        sink = &warnings;
        // Messages are not passed on to the previous handler, so while the collector lives the
        // list is the one place they can be read from; a test has to print it itself on failure.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
            if (type >= QtWarningMsg && sink && !isImageLoadWarning(msg))
                sink->append(msg);
        });
    }
    ~WarningCollector()
    {
        qInstallMessageHandler(previous);
        sink = nullptr;
    }
};

} // namespace

// Lets State be a column type in the test data. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeWindowService::State)

class StartUpShellTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First: the window sequence is once per process run.
    void windowSequenceOncePerRun();

    void readyToShowOrder_data();
    void readyToShowOrder();
    void windowPreparedFromAnyState_data();
    void windowPreparedFromAnyState();
    void centredOnDisplayUnderPointer_data();
    void centredOnDisplayUnderPointer();
    void backdropFailureIsIgnored_data();
    void backdropFailureIsIgnored();

    void firstFrameIsThePageColour_data();
    void firstFrameIsThePageColour();
    void rootScreenLoads();
    void qmlReachesTheServices();

    // Qt Test calls this after each data row as well as after plain slots. The registered service
    // is a local of the slot that has just ended, so leaving it set would leave a dangling pointer
    // for the next one.
    void cleanup() { platform::WindowService::setInstance(nullptr); }
};

void StartUpShellTest::windowSequenceOncePerRun()
{
    FakeClock clock;
    FakeWindowService window;
    // Stamps each logged call with the fake clock's time, which is where the "t=2500" in the
    // expected lists comes from.
    window.now = [&clock] { return clock.elapsedMs(); };
    QQuickView content; // never shown: the fake stands for the window

    QVERIFY(!PlayerApp::windowSequenceScheduled());
    {
        // The application object is destroyed at the end of this block, before the first frame is
        // drawn, so the checks that follow also prove that the scheduled sequence outlives it.
        PlayerApp app(&content, &window);
        QVERIFY(app.build());
    }
    QVERIFY(PlayerApp::windowSequenceScheduled());
    QCOMPARE(window.waitingForFrame(), 1);

    // Nothing happens before the first frame, however long it takes.
    clock.advance(2000);
    QVERIFY(window.calls.isEmpty());
    // The frame falls at t=2000. Show is due 500 ms later, so 499 ms must give nothing and one
    // more gives t=2500; maximise and focus follow at 3000 and 3500.
    window.drawFrame();
    clock.advance(499);
    QVERIFY(window.calls.isEmpty());
    clock.advance(1);
    QCOMPARE(window.calls, QStringList{"t=2500 show"});
    clock.advance(500);
    QCOMPARE(window.calls, (QStringList{"t=2500 show", "t=3000 maximize"}));
    clock.advance(500);
    QCOMPARE(window.calls, (QStringList{"t=2500 show", "t=3000 maximize", "t=3500 focus"}));
    // The sequence leaves no timer behind (the screens' own go with them;
    // a picture download they started ends by its own deadline).
    content.setSource(QUrl());
    // No event loop runs here, so objects released with deleteLater() have to be deleted by hand.
    // It is done again after the clock moves, for those let go when the deadline passes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock.advance(ImageCacheLimits{}.wholeDeadline.count());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(clock.activeTimers(), 0);

    // A rebuilt application object does not run it again.
    QQuickView content2;
    PlayerApp rebuilt(&content2, &window);
    QVERIFY(rebuilt.build());
    // The second build does not even wait for a frame. Drawing one and moving the clock 5000 ms,
    // well past the 1500 ms the sequence takes, leaves the log at its three calls.
    QCOMPARE(window.waitingForFrame(), 0);
    window.drawFrame();
    clock.advance(5000);
    QCOMPARE(window.calls.size(), 3);
}

// Each abnormal state has its own undoing call, expected just when that state is set. The last row
// combines them to fix their order: full screen, then maximised, then minimised.
void StartUpShellTest::readyToShowOrder_data()
{
    QTest::addColumn<FakeWindowService::State>("start");
    QTest::addColumn<QStringList>("normalise");

    FakeWindowService::State full;
    full.fullScreen = true;
    FakeWindowService::State maximized;
    maximized.maximized = true;
    FakeWindowService::State minimized;
    minimized.minimized = true;
    // Starts as a copy of the full-screen state, so with the two flags below it carries all three.
    FakeWindowService::State all = full;
    all.maximized = true;
    all.minimized = true;

    QTest::newRow("normal") << FakeWindowService::State{} << QStringList{};
    QTest::newRow("full screen") << full << QStringList{"setFullScreen(false)"};
    QTest::newRow("maximised") << maximized << QStringList{"unmaximize"};
    QTest::newRow("minimised") << minimized << QStringList{"restore"};
    QTest::newRow("all three") << all << QStringList{"setFullScreen(false)", "unmaximize", "restore"};
}

// Title bar first, then back to a normal window, then the options, then
// show and focus.
void StartUpShellTest::readyToShowOrder()
{
    QFETCH(FakeWindowService::State, start);
    QFETCH(QStringList, normalise);
    FakeWindowService window;
    window.state = start;
    FakeBackdrop backdrop;
    _configureWindowsShell(window, backdrop);

    QStringList expected{"setTitleBarHidden(true)"};
    expected += normalise;
    expected += QStringList{"setSize(1280x720)",
                            "center",
                            "setMinimumSize(800x450)",
                            "setBackgroundColor(#00000000)",
                            "setSkipTaskbar(false)",
                            "setTitle(Telvora 2.0)",
                            "show",
                            "focus"};
    QCOMPARE(window.actions(), expected);
    // Preparing the window also registers the service as the process's instance, the one QML later
    // talks to.
    QCOMPARE(platform::WindowService::instance(), &window);
}

void StartUpShellTest::windowPreparedFromAnyState_data()
{
    QTest::addColumn<Qt::WindowStates>("left");
    QTest::newRow("normal") << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("maximised") << Qt::WindowStates(Qt::WindowMaximized);
    QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized);
    QTest::newRow("full screen") << Qt::WindowStates(Qt::WindowFullScreen);
    QTest::newRow("maximised and minimised") << Qt::WindowStates(Qt::WindowMaximized | Qt::WindowMinimized);
}

// The real window, left in a state by the platform, comes out normal, sized,
// centred, with the start-up options, shown.
void StartUpShellTest::windowPreparedFromAnyState()
{
    QFETCH(Qt::WindowStates, left);
    // The display is chosen by the pointer, so it is placed on the primary one first; otherwise
    // the result would hang on where an earlier slot left it.
    QCursor::setPos(screenNamed(QStringLiteral("primary"))->geometry().center());

    QQuickWindow window;
    // A size other than the expected one, so 1280x720 at the end can come from nowhere but the
    // shell.
    window.resize(640, 480);
    window.show();
    window.setWindowStates(left);
    QCoreApplication::processEvents();

    platform::QtWindowService service(&window);
    FakeBackdrop backdrop;
    _configureWindowsShell(service, backdrop);
    QCoreApplication::processEvents();

    // Compares the full set of state flags, so a leftover minimised flag beside a cleared
    // maximised one would still be caught.
    QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowNoState));
    QVERIFY(window.isVisible());
    QCOMPARE(window.size(), QSize(1280, 720));
    QCOMPARE(window.position(),
             centredIn(QGuiApplication::primaryScreen()->availableGeometry(), QSize(1280, 720)));
    QCOMPARE(window.minimumSize(), QSize(800, 450));
    QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window.type(), Qt::Window); // in the taskbar
    QCOMPARE(window.title(), QStringLiteral("Telvora 2.0"));
    QCOMPARE(window.color(), QColor(0, 0, 0, 0));
}

void StartUpShellTest::centredOnDisplayUnderPointer_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QString>("expectedScreen");
    QTest::newRow("pointer on the primary display") << QPoint(100, 100) << QStringLiteral("primary");
    QTest::newRow("pointer on the secondary display") << QPoint(2500, 500) << QStringLiteral("secondary");
    // The secondary display is 900 high and starts at x = 1920, so (2500, 1050) is below it and to
    // the right of the primary: a point inside the desktop's bounds but on neither display.
    QTest::newRow("pointer on no display: the primary") << QPoint(2500, 1050) << QStringLiteral("primary");
}

void StartUpShellTest::centredOnDisplayUnderPointer()
{
    QFETCH(QPoint, pointer);
    QFETCH(QString, expectedScreen);
    QScreen *screen = screenNamed(expectedScreen);
    QVERIFY(screen);
    QCursor::setPos(pointer);
    // Makes sure the platform really moved the pointer, since the position checks below would
    // otherwise speak about another display.
    QCOMPARE(QCursor::pos(), pointer);

    QQuickWindow window;
    platform::QtWindowService service(&window);
    FakeBackdrop backdrop;
    _configureWindowsShell(service, backdrop);

    QCOMPARE(window.position(), centredIn(screen->availableGeometry(), QSize(1280, 720)));
    QCOMPARE(window.screen(), screen);
}

void StartUpShellTest::backdropFailureIsIgnored_data()
{
    QTest::addColumn<bool>("initializes");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<QStringList>("expectedCalls");
    const QString effect = QStringLiteral("setEffect(5,#00000000,1)");
    QTest::newRow("available") << true << true << QStringList{"initialize", effect};
    // A failed initialize() ends the backdrop work: setEffect is not called, although it would
    // have succeeded in this row.
    QTest::newRow("cannot initialise: no effect asked") << false << true << QStringList{"initialize"};
    QTest::newRow("cannot set the effect") << true << false << QStringList{"initialize", effect};
}

void StartUpShellTest::backdropFailureIsIgnored()
{
    QFETCH(bool, initializes);
    QFETCH(bool, applies);
    QFETCH(QStringList, expectedCalls);
    FakeWindowService window;
    FakeBackdrop backdrop;
    backdrop.initializes = initializes;
    backdrop.applies = applies;
    _configureWindowsShell(window, backdrop);
    QCOMPARE(backdrop.calls, expectedCalls);
    QCOMPARE(window.actions().mid(window.actions().size() - 2), (QStringList{"show", "focus"}));
    // A normal window needs no undoing calls, so the count is the title bar call plus the eight
    // from setSize to focus: 1 + 8 = 9. A backdrop failure must neither drop nor add one.
    QCOMPARE(window.actions().size(), 9);
}

void StartUpShellTest::firstFrameIsThePageColour_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown window") << true;
    QTest::newRow("never exposed") << false; // the build still comes, after the limit
}

// The window shows the page colour from its first frame, drawn before the
// root screen is built (building and drawing it takes a while), and has its
// own colour back once it is.
void StartUpShellTest::firstFrameIsThePageColour()
{
    QFETCH(bool, shown);
    FakeClock clock;
    QQuickView view;
    view.setColor(Qt::transparent); // the start-up options' colour
    view.resize(320, 180);
    // The window's picture at its first frame, taken before anything queued
    // behind that frame runs (the build is).
    bool framed = false;
    // -1 means that no frame has been seen yet, so it cannot be mistaken for "no build before the
    // first frame", which is 0.
    int buildsAtFirstFrame = -1;
    QColor firstColour;
    int builds = 0;
    // Connected before _buildAfterStartUpFrame is called, so for the same frame this queued slot
    // runs ahead of any queued one connected there later.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            // Later frames return here, so the colour and the build count stay those of the first.
            if (framed)
                return;
            framed = true;
            buildsAtFirstFrame = builds;
            const QImage picture = view.grabWindow();
            if (!picture.isNull())
                firstColour = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        },
        Qt::QueuedConnection);
    _buildAfterStartUpFrame(view, [&] { ++builds; });
    // The build must not happen inside the call itself, even for a window that is not yet shown.
    QCOMPARE(builds, 0);
    if (shown) {
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(builds, 1, 20000);
        QVERIFY(framed);
        QVERIFY2(buildsAtFirstFrame == 0, "the root screen was built before the window's first frame");
        // Compared as #AARRGGBB text because QColor's own equality also looks at the colour model
        // and the finer 16-bit channels, which a pixel read from an image need not match.
        QCOMPARE(firstColour.name(QColor::HexArgb), AppTheme().pageBackground.name(QColor::HexArgb));
    } else {
        // Without a window on screen no frame arrives, and the time limit alone brings the build:
        // nothing at 999 ms, one build at 1000 ms.
        clock.advance(999);
        QCOMPARE(builds, 0);
        clock.advance(1);
        QCOMPARE(builds, 1);
    }
    QCOMPARE(view.color(), QColor(Qt::transparent));
    // Goes past the limit and lets queued events run, so a build made by the frame and another
    // made by the limit would show up as 2.
    clock.advance(2000);
    QTest::qWait(50);
    QCOMPARE(builds, 1);
}

// The root QML, as the program loads it: the module's files resolve from the
// resources, the theme applies and the session gate's page shows.
void StartUpShellTest::rootScreenLoads()
{
    // Declared first, so it is destroyed last and still receives messages sent while the view and
    // the application object are torn down.
    WarningCollector collector;
    // The update check finds nothing at its address and lets the program go on.
    const AppConfig previousConfig = AppConfig::current();
    AppConfig config = previousConfig;
    config.updateBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort());
    AppConfig::setCurrent(config);
    // A failed check returns from the slot at once, so the configuration is put back by a guard
    // and not by a last line that might not be reached.
    const auto restoreConfig = qScopeGuard([&previousConfig] { AppConfig::setCurrent(previousConfig); });
    FakeWindowService window;
    QQuickView view;
    PlayerApp app(&view, &window);
    QVERIFY(app.build());
    QCOMPARE(view.source(), QUrl(QStringLiteral("qrc:/Telvora/app/Main.qml")));

    QQuickItem *root = view.rootObject();
    QVERIFY(root);
    QCOMPARE(root->objectName(), QStringLiteral("appRoot"));
    // One navigator for the window; its first route is the update gate.
    auto *navigator = root->findChild<Navigator *>(QStringLiteral("appNavigator"));
    QVERIFY(navigator);
    QCOMPARE(navigator->depth(), 1);
    auto *gate = root->findChild<QQuickItem *>(QStringLiteral("versionUpdateGate"));
    QVERIFY(gate);
    QCOMPARE(navigator->routeAt(0)->item(), gate);
    // The session gate is built once the update check has answered.
    QQuickItem *session = nullptr;
    // QTRY_VERIFY evaluates its expression again on each try, so the search is repeated, and the
    // pointer assigned anew, until the item exists or the time runs out.
    QTRY_VERIFY((session = gate->findChild<QQuickItem *>(QStringLiteral("sessionGateView"))) != nullptr);
    QVERIFY(session->isVisible());
    // No stored session: the gate goes on to the sign-in screen.
    QQuickItem *title = nullptr;
    QTRY_VERIFY((title = session->findChild<QQuickItem *>(QStringLiteral("loginTitle"))) != nullptr);
    QCOMPARE(title->property("text").toString(), QStringLiteral("Entrar"));

    QCOMPARE(QQuickStyle::name(), QStringLiteral("Material"));
    const QString family = AppTheme::fontFamily();
    QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family));
    // Segoe UI is required just where it is installed; elsewhere it is enough that the chosen
    // family exists in the font database.
    if (QFontDatabase::hasFamily(QStringLiteral("Segoe UI")))
        QCOMPARE(family, QStringLiteral("Segoe UI"));
    QCOMPARE(title->property("font").value<QFont>().family(), family);
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));

    view.resize(1280, 720);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Retried, because the root item takes the view's size through events and not necessarily by
    // the time the window is exposed.
    QTRY_COMPARE(root->size(), QSizeF(1280, 720));
    // Checked at the end, so it covers building the gates and showing the window as well as
    // loading the QML.
    QVERIFY2(collector.warnings.isEmpty(), qPrintable(collector.warnings.join(QLatin1Char('\n'))));
}

// How any QML test loads the module: an engine prepared by PlayerApp; the
// C++ singletons are the process's instances.
void StartUpShellTest::qmlReachesTheServices()
{
    FakeWindowService window;
    // Set before the component is created, because the probe's onCompleted reads and calls the
    // service during creation.
    platform::WindowService::setInstance(&window);
    QQmlEngine engine;
    PlayerApp::prepareEngine(engine);
    QQmlComponent component(&engine);
    const QByteArray probeQml = R"(
        import QtQuick
        import Telvora
        Item {
            property color accent: AppTheme.accent
            property bool maximizedBefore: true
            WindowDragArea { anchors.fill: parent }
            Component.onCompleted: {
                maximizedBefore = WindowService.maximized
                WindowService.toggleMaximize()
                WindowsPlayerShellService.toggleFullscreen(false)
            }
        }
    )";
    // The text comes from memory; the URL serves as its name and as the base for relative paths,
    // so no such file has to exist.
    component.setData(probeQml, QUrl(QStringLiteral("qrc:/Telvora/test/Probe.qml")));
    // create() hands the object to the caller, so the pointer owns it, and it is destroyed before
    // the component and the engine.
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY2(probe, qPrintable(component.errorString()));
    QCOMPARE(probe->property("accent").value<QColor>(), QColor(0xFF, 0x47, 0x5B));
    // The property starts as true in the QML, so false proves that the value was really read from
    // the service.
    QCOMPARE(probe->property("maximizedBefore").toBool(), false);
    QCOMPARE(window.actions(), (QStringList{"maximize", "setFullScreen(true)"}));
}

// Written out instead of using a QTEST macro, because the platform, the displays and the data
// folders are read from the environment and must be set before QApplication is constructed.
int main(int argc, char *argv[])
{
    // Two displays side by side, without a window manager in the way.
    QTemporaryFile config;
    config.open();
    config.write(R"({"screens": [
        {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
        {"name": "secondary", "x": 1920, "y": 0, "width": 1600, "height": 900, "logicalDpi": 96, "dpr": 1}
    ]})");
    // Pushes the text to disk, since the platform plugin opens the file by name. The file object
    // must also live until then, because its destruction removes the file.
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    qputenv("QT_QUICK_BACKEND", "software");
    // The gate restores from the program's data folder: an empty one.
    QTemporaryDir data;
    // Covers both conventions for the data folder, APPDATA on Windows and XDG_DATA_HOME on Linux.
    // With a stored session there, the gate would not go on to the sign-in screen that
    // rootScreenLoads waits for.
    qputenv("APPDATA", data.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    platform::TokenProtector::setKeyringEnabled(false);
    QApplication app(argc, argv);
    StartUpShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_shell.moc"
