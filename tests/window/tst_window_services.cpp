/*
 * Checks what the player's screens do to the window, the tray icon and the notification set-up.
 * The shell service is run twice: against a fake window that records calls, to pin their exact
 * order, and against a real Qt window, to see the states that result. Services made without a
 * window of their own reach the one installed through WindowService::setInstance(), so a test
 * installs its window first and takes it out before that window dies. The tray and notification
 * tests set up several screens on one shared object and expect a single registration.
 */
#include "support/FakeWindowService.h"

#include "platform/window/DesktopNotificationService.h"
#include "platform/window/QtTrayIconService.h"
#include "platform/window/QtWindowService.h"
#include "service/window/PlayerNotificationService.h"
#include "service/window/PlayerSystemTrayService.h"
#include "service/window/WindowsPlayerShellService.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace telvora;
using telvora::test::FakeWindowService;

namespace {

using State = FakeWindowService::State;
using ShellOp = std::function<QVariant(WindowsPlayerShellService &)>;

State maximizedState()
{
    State s;
    s.maximized = true;
    return s;
}

State fullScreenState()
{
    State s;
    s.fullScreen = true;
    return s;
}

// A player screen left the window in every transient state.
State dirtyState()
{
    // The maximised flag is left alone, since it isn't one of those a player has to give back.
    State s;
    s.fullScreen = true;
    s.alwaysOnTop = true;
    s.skipTaskbar = true;
    s.preventClose = true;
    s.resizable = false;
    return s;
}

// A real Qt window (offscreen platform) with its service, installed as the
// process's window for the length of a test.
struct QtWindowFixture {
    // Declared before the service, which takes its address: members are built in this order and
    // destroyed in reverse, so the window outlives its service.
    QWindow window;
    platform::QtWindowService service{&window};

    // The window is shown and has its size before a test starts; the fixed-size check in
    // playerLeavesWindowFlags() compares against that size.
    QtWindowFixture()
    {
        window.resize(1280, 720);
        window.setMinimumSize(QSize(800, 450));
        window.show();
        platform::WindowService::setInstance(&service);
    }
    // Runs before the members are destroyed, so the process never holds a pointer to a dead
    // service.
    ~QtWindowFixture() { platform::WindowService::setInstance(nullptr); }

    Qt::WindowStates states() const { return window.windowStates(); }
};

// Stands in for the platform's notifications: it records each set-up and answers with `result`, so
// that a test can choose success or failure.
class FakeNotifications final : public platform::DesktopNotificationService
{
public:
    bool result = true;
    QStringList calls;
    bool setup(const QString &appName, ShortcutPolicy policy) override
    {
        // The policy becomes a suffix of the recorded call: "Telvora 2.0" with the ignore policy
        // is kept as "Telvora 2.0/ignore".
        const bool ignore = policy == ShortcutPolicy::ignore;
        calls.append(appName + (ignore ? QStringLiteral("/ignore") : QStringLiteral("/create")));
        return result;
    }
};

// Gives the entries in menu order with separators as "---", so that one list comparison covers
// texts, order and grouping.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts.append(a->isSeparator() ? QStringLiteral("---") : a->text());
    return texts;
}

// Matches the whole text, case included, and returns the first such action, or null when there is
// none.
QAction *menuAction(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// Both types travel through test table columns, which hold their values as metatypes. The macro
// has to stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(FakeWindowService::State)
Q_DECLARE_METATYPE(ShellOp)

class WindowServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shellServiceCalls_data();
    void shellServiceCalls();
    void qtWindowStateSequences_data();
    void qtWindowStateSequences();
    void playerLeavesWindowFlags_data();
    void playerLeavesWindowFlags();
    void preventCloseKeepsWindow();
    void minimiseKeepsMaximisedForShow();

    void trayOneIconForSeveralScreens();
    void trayMenuAndClicksOutliveTheScreen();
    void trayWithoutUsableIcon_data();
    void trayWithoutUsableIcon();
    void trayProgramIconIsAResource();

    void notificationsRegisterOncePerRun_data();
    void notificationsRegisterOncePerRun();
};

// Each row gives the window's state beforehand, one call on the shell service, and the full list
// of window calls it may cause. Questions to the window are recorded too, with a question mark, so
// a row also fails when the service asks something it needn't.
void WindowServicesTest::shellServiceCalls_data()
{
    QTest::addColumn<State>("start");
    QTest::addColumn<ShellOp>("op");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<QVariant>("expectedResult");

    // The order counts, because the lists are compared entry by entry.
    const QStringList resetCalls{"setPreventClose(false)", "setFullScreen(false)", "setAlwaysOnTop(false)",
                                 "setSkipTaskbar(false)", "setResizable(true)"};
    // The same list without setFullScreen(false): a closing screen must not take the window out of
    // full screen.
    const QStringList clearCalls{"setPreventClose(false)", "setAlwaysOnTop(false)", "setSkipTaskbar(false)",
                                 "setResizable(true)"};

    // The comma runs the void call and then yields an empty QVariant, the expected result of
    // operations that return nothing.
    QTest::newRow("reset: every flag, full screen off first after prevent-close")
        << dirtyState() << ShellOp([](auto &s) { return s.resetPlaybackWindow(), QVariant(); }) << resetCalls
        << QVariant();
    QTest::newRow("clear: the same flags, full screen untouched")
        << dirtyState() << ShellOp([](auto &s) { return s.clearTransientWindowState(), QVariant(); })
        << clearCalls << QVariant();
    // The result is the state after the toggle: false here, as the window is no longer maximised.
    QTest::newRow("toggle maximise on a maximised window restores it")
        << maximizedState() << ShellOp([](auto &s) { return QVariant(s.toggleMaximize()); })
        << QStringList{"isMaximized?", "unmaximize"} << QVariant(false);
    QTest::newRow("toggle maximise on a normal window maximises it")
        << State{} << ShellOp([](auto &s) { return QVariant(s.toggleMaximize()); })
        << QStringList{"isMaximized?", "maximize"} << QVariant(true);
    QTest::newRow("exit full screen when in it")
        << fullScreenState() << ShellOp([](auto &s) { return s.exitFullscreen(), QVariant(); })
        << QStringList{"isFullScreen?", "setFullScreen(false)"} << QVariant();
    QTest::newRow("exit full screen when not in it only asks")
        << State{} << ShellOp([](auto &s) { return s.exitFullscreen(), QVariant(); })
        << QStringList{"isFullScreen?"} << QVariant();
    // The starting state contradicts the flag on purpose. The window isn't in full screen, so a
    // service that went by the window would turn it on; going by the flag turns it off.
    QTest::newRow("toggle full screen from the screen's flag true, window not asked")
        << State{} << ShellOp([](auto &s) { return s.toggleFullscreen(true), QVariant(); })
        << QStringList{"setFullScreen(false)"} << QVariant();
    QTest::newRow("toggle full screen from the screen's flag false, window not asked")
        << fullScreenState() << ShellOp([](auto &s) { return s.toggleFullscreen(false), QVariant(); })
        << QStringList{"setFullScreen(true)"} << QVariant();
}

void WindowServicesTest::shellServiceCalls()
{
    QFETCH(State, start);
    QFETCH(ShellOp, op);
    QFETCH(QStringList, expectedCalls);
    QFETCH(QVariant, expectedResult);

    // A fresh fake for each row, so its call list holds only what this operation caused.
    FakeWindowService window;
    window.state = start;
    WindowsPlayerShellService shell(&window);
    const QVariant result = op(shell);
    QCOMPARE(window.calls, expectedCalls);
    QCOMPARE(result, expectedResult);
}

// Sequences the player drives on the real Qt window, as window states.
void WindowServicesTest::qtWindowStateSequences_data()
{
    QTest::addColumn<Qt::WindowStates>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Qt::WindowStates>("expected");

    // The argument of toggleFullscreen() is the screen's current flag, so false enters full screen
    // and true leaves it. Leaving must bring back the maximised state from before, not a normal
    // window.
    QTest::newRow("maximised, full screen, exit: maximised again")
        << Qt::WindowStates(Qt::WindowMaximized) << QStringList{"toggleFullscreen(false)", "exitFullscreen"}
        << Qt::WindowStates(Qt::WindowMaximized);
    QTest::newRow("maximised, full screen, toggle back: maximised again")
        << Qt::WindowStates(Qt::WindowMaximized)
        << QStringList{"toggleFullscreen(false)", "toggleFullscreen(true)"}
        << Qt::WindowStates(Qt::WindowMaximized);
    QTest::newRow("normal, full screen, exit: normal")
        << Qt::WindowStates(Qt::WindowNoState) << QStringList{"toggleFullscreen(false)", "exitFullscreen"}
        << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("maximised, full screen, new player resets: maximised")
        << Qt::WindowStates(Qt::WindowMaximized)
        << QStringList{"toggleFullscreen(false)", "resetPlaybackWindow"}
        << Qt::WindowStates(Qt::WindowMaximized);
    // Clearing alone doesn't touch full screen, so the window is still in it after the screen has
    // closed.
    QTest::newRow("close button in full screen: stays full screen")
        << Qt::WindowStates(Qt::WindowNoState)
        << QStringList{"toggleFullscreen(false)", "clearTransientWindowState"}
        << Qt::WindowStates(Qt::WindowFullScreen);
    // Here exitFullscreen comes first, and the clearing that follows must not disturb the
    // maximised state it restored.
    QTest::newRow("Escape in full screen: leaves it, then the screen closes")
        << Qt::WindowStates(Qt::WindowMaximized)
        << QStringList{"toggleFullscreen(false)", "exitFullscreen", "clearTransientWindowState"}
        << Qt::WindowStates(Qt::WindowMaximized);
    QTest::newRow("toggle maximise twice from normal: normal")
        << Qt::WindowStates(Qt::WindowNoState) << QStringList{"toggleMaximize", "toggleMaximize"}
        << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("exit full screen on a window not in it changes nothing")
        << Qt::WindowStates(Qt::WindowMaximized) << QStringList{"exitFullscreen"}
        << Qt::WindowStates(Qt::WindowMaximized);
}

void WindowServicesTest::qtWindowStateSequences()
{
    QFETCH(Qt::WindowStates, start);
    QFETCH(QStringList, steps);
    QFETCH(Qt::WindowStates, expected);

    // Must exist before the shell below, which is given no window and works through the installed
    // one.
    QtWindowFixture f;
    f.window.setWindowStates(start);
    WindowsPlayerShellService shell; // through the process's window service
    // Steps are matched by their exact text; an unknown one fails the row instead of being
    // skipped.
    for (const QString &step : steps) {
        if (step == QLatin1String("toggleFullscreen(false)"))
            shell.toggleFullscreen(false);
        else if (step == QLatin1String("toggleFullscreen(true)"))
            shell.toggleFullscreen(true);
        else if (step == QLatin1String("exitFullscreen"))
            shell.exitFullscreen();
        else if (step == QLatin1String("resetPlaybackWindow"))
            shell.resetPlaybackWindow();
        else if (step == QLatin1String("clearTransientWindowState"))
            shell.clearTransientWindowState();
        else if (step == QLatin1String("toggleMaximize"))
            shell.toggleMaximize();
        else
            QFAIL(qPrintable(step));
        // Lets the platform's reports of the new state arrive before the next step builds on it.
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.states(), expected);
    // The service's own answers have to agree with the window's states, not just the window
    // itself.
    QCOMPARE(f.service.isMaximized(), expected.testFlag(Qt::WindowMaximized));
    QCOMPARE(f.service.isFullScreen(), expected.testFlag(Qt::WindowFullScreen));
}

// Whatever a player screen set, the next one starts from an ordinary window,
// and the one leaving gives the window back in the same shape.
void WindowServicesTest::playerLeavesWindowFlags_data()
{
    QTest::addColumn<bool>("leaving");
    QTest::newRow("screen opens: reset") << false;
    QTest::newRow("screen closes: clear") << true;
}

// Sets each flag and first checks that it took effect on the real window; otherwise the checks
// after the reset could pass without anything having been undone. Both ways out, reset and clear,
// must meet the same checks.
void WindowServicesTest::playerLeavesWindowFlags()
{
    QFETCH(bool, leaving);
    QtWindowFixture f;
    platform::QtWindowService &w = f.service;
    w.setMinimumSize(QSize(800, 450));
    w.setAlwaysOnTop(true);
    w.setSkipTaskbar(true);
    w.setPreventClose(true);
    w.setResizable(false);
    QVERIFY(f.window.flags().testFlag(Qt::WindowStaysOnTopHint));
    // Keeping off the taskbar shows as the window's type: Qt::Tool while skipped, Qt::Window again
    // afterwards.
    QCOMPARE(f.window.type(), Qt::Tool);
    // A window that can't be resized has its maximum pinned to its current size.
    QCOMPARE(f.window.maximumSize(), f.window.size());

    WindowsPlayerShellService shell;
    leaving ? shell.clearTransientWindowState() : shell.resetPlaybackWindow();

    QVERIFY(!f.window.flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(f.window.type(), Qt::Window);
    QVERIFY(!w.isPreventClose());
    QVERIFY(w.isResizable());
    // Making the window resizable again must bring back the real minimum, not leave the fixed size
    // behind.
    QCOMPARE(f.window.minimumSize(), QSize(800, 450));
    // 16777215 each way, the value Qt uses for a window without a maximum.
    QCOMPARE(f.window.maximumSize(), QSize((1 << 24) - 1, (1 << 24) - 1));
}

// While closing is prevented, close() only emits closeRequested and the window stays visible. Once
// it is allowed, the window goes and no second request is sent, so the count stays at 1.
void WindowServicesTest::preventCloseKeepsWindow()
{
    QtWindowFixture f;
    QSignalSpy requested(&f.service, &platform::WindowService::closeRequested);
    f.service.setPreventClose(true);
    f.service.close();
    QVERIFY(f.window.isVisible());
    QCOMPARE(requested.size(), 1);

    f.service.setPreventClose(false);
    f.service.close();
    QVERIFY(!f.window.isVisible());
    QCOMPARE(requested.size(), 1);
}

// Minimising must not lose the maximised state: the service reports both at once, and show()
// returns to maximised rather than to normal size.
void WindowServicesTest::minimiseKeepsMaximisedForShow()
{
    QtWindowFixture f;
    QSignalSpy maximizedChanged(&f.service, &platform::WindowService::maximizedChanged);
    f.service.maximize();
    QCOMPARE(maximizedChanged.size(), 1);
    f.service.minimize();
    QCoreApplication::processEvents(); // the platform's own report of the state
    QVERIFY(f.service.isMinimized());
    QVERIFY(f.service.isMaximized()); // still, underneath
    f.service.show();                 // e.g. the tray's "Abrir"
    QCoreApplication::processEvents();
    QVERIFY(!f.service.isMinimized());
    QVERIFY(f.service.isMaximized());
    QCOMPARE(f.window.windowStates(), Qt::WindowStates(Qt::WindowMaximized));
    // Still the one signal from maximize(): minimising and showing again don't count as a change
    // of the maximised state.
    QCOMPARE(maximizedChanged.size(), 1);
}

// Two player screens share one tray service. Each reports itself initialised, yet only one icon
// and one menu may come of three initialize() calls.
void WindowServicesTest::trayOneIconForSeveralScreens()
{
    platform::QtTrayIconService tray;
    auto first = std::make_unique<PlayerSystemTrayService>(&tray, PlayerSystemTrayService::defaultIconPath);
    PlayerSystemTrayService second(&tray, PlayerSystemTrayService::defaultIconPath);
    QSignalSpy initialized(first.get(), &PlayerSystemTrayService::initializedChanged);

    first->initialize();
    first->initialize(); // the same screen again: nothing more
    second.initialize();

    QVERIFY(first->isInitialized());
    QVERIFY(second.isInitialized());
    // The repeated call on the same screen must not announce the change again.
    QCOMPARE(initialized.size(), 1);
    QCOMPARE(tray.findChildren<QSystemTrayIcon *>().size(), 1);
    QSystemTrayIcon *icon = tray.trayIcon();
    QVERIFY(icon);
    QVERIFY(!icon->icon().isNull());
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QStringLiteral("Telvora 2.0"));
    QCOMPARE(tray.title(), QStringLiteral("Telvora 2.0"));
    QCOMPARE(menuTexts(tray.contextMenu()),
             (QStringList{"Abrir", "Play/Pause", "Canal anterior", "Proximo canal", "---", "Fechar"}));
    for (const QAction *a : tray.contextMenu()->actions())
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    QCOMPARE(icon->contextMenu(), tray.contextMenu());
}

void WindowServicesTest::trayMenuAndClicksOutliveTheScreen()
{
    FakeWindowService window;
    // Installed before the tray is set up, so that clicks and menu entries land on the fake.
    platform::WindowService::setInstance(&window);
    platform::QtTrayIconService tray;
    {
        PlayerSystemTrayService first(&tray, PlayerSystemTrayService::defaultIconPath);
        first.initialize();
        PlayerSystemTrayService second(&tray, PlayerSystemTrayService::defaultIconPath);
        second.initialize();
    } // both player screens are gone; the icon stays
    QSystemTrayIcon *icon = tray.trayIcon();
    QVERIFY(icon && icon->isVisible());

    // Emitting the icon's own signal takes the place of a real click, which the offscreen platform
    // can't deliver.
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(window.actions(), (QStringList{"show", "focus"})); // once, not once per set-up
    window.calls.clear();

    Q_EMIT icon->activated(QSystemTrayIcon::Context); // the platform opens the menu
    QVERIFY(window.calls.isEmpty());

    const QMenu *menu = tray.contextMenu();
    // These three entries must leave the window alone, which the empty call list below confirms.
    menuAction(menu, QStringLiteral("Play/Pause"))->trigger();
    menuAction(menu, QStringLiteral("Canal anterior"))->trigger();
    menuAction(menu, QStringLiteral("Proximo canal"))->trigger();
    QVERIFY(window.calls.isEmpty());
    menuAction(menu, QStringLiteral("Abrir"))->trigger();
    menuAction(menu, QStringLiteral("Fechar"))->trigger();
    // "Abrir" shows the window without the focus call that a click on the icon adds.
    QCOMPARE(window.actions(), (QStringList{"show", "close"}));
    // The fake is local to this test, so it is taken out before it goes out of scope.
    platform::WindowService::setInstance(nullptr);
}

void WindowServicesTest::trayWithoutUsableIcon_data()
{
    // Only whether the name is empty matters: empty means that no file is written. The path is the
    // same in both rows.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no icon file") << QString() << QByteArray();
    QTest::newRow("icon file that is no image")
        << QStringLiteral("app_icon.png") << QByteArray("not an image");
}

void WindowServicesTest::trayWithoutUsableIcon()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app_icon.png"));
    if (!fileName.isEmpty()) {
        // Closed, and so flushed to disk, at the end of this block, before the service reads the
        // path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    platform::QtTrayIconService tray;
    PlayerSystemTrayService service(&tray, path);
    // Has to be registered before initialize(). Qt Test fails a test whose expected message never
    // comes, so it is asked for only in the row that has a file.
    if (!fileName.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("tray icon image unreadable")));
    service.initialize();
    // A failed set-up leaves nothing behind: neither an icon without an image nor a menu without
    // an icon.
    QVERIFY(!service.isInitialized());
    QVERIFY(!tray.trayIcon());
    QVERIFY(!tray.contextMenu());
}

void WindowServicesTest::trayProgramIconIsAResource()
{
    QVERIFY(QFileInfo::exists(PlayerSystemTrayService::defaultIconPath));
    // The default instance goes to the process's tray icon.
    PlayerSystemTrayService service;
    service.initialize();
    QVERIFY(service.isInitialized());
    // The cast gives null if the process's tray service is of another type, and the check below
    // then fails.
    auto *tray = qobject_cast<platform::QtTrayIconService *>(platform::TrayIconService::instance());
    QVERIFY(tray && tray->trayIcon());
}

void WindowServicesTest::notificationsRegisterOncePerRun_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("set-up succeeds: ready") << true;
    QTest::newRow("set-up fails: unavailable, never retried") << false;
}

void WindowServicesTest::notificationsRegisterOncePerRun()
{
    QFETCH(bool, succeeds);
    FakeNotifications platformService;
    platformService.result = succeeds;
    // The outcome is kept here, outside the screens, and both get its address; that is how the
    // second one knows that the first has already tried.
    PlayerNotificationService::Registration run;

    PlayerNotificationService firstScreen(&platformService, &run);
    firstScreen.initialize();
    firstScreen.initialize();
    PlayerNotificationService secondScreen(&platformService, &run);
    secondScreen.initialize();

    // Three initialize() calls on two screens, one set-up, whether it succeeded or not.
    QCOMPARE(platformService.calls, QStringList{QStringLiteral("Telvora 2.0/ignore")});
    QCOMPARE(run.ready, succeeds);
    // After the attempt exactly one of the two flags is set: a failure gives ready false and
    // unavailable true, which keeps later screens from trying again.
    QCOMPARE(run.unavailable, !succeeds);
}

int main(int argc, char *argv[])
{
    // Window states here are the toolkit's own, without a window manager.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen as the application is built, so the variable has to be set by then.
    // Menus are widgets and need a QApplication; a QGuiApplication wouldn't do.
    QApplication app(argc, argv);
    WindowServicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_services.moc"
