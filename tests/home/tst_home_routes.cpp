#include "support/HomeScene.h"

#include "support/FakeWindowService.h"

#include "app/navigator/Navigator.h"
#include "controller/home/ProfileMenuController.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"
#include "widget/MaterialIcons.h"

#include <QTest>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

// What the home opens and the window buttons, in a real window against the
// stand-in: the account menu's overlays and manual import, the popular
// screen, the window service behind the three buttons, and paging that a
// resize alone calls for.
class TestHomeRoutes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::FakeWindowService> m_window;
    std::unique_ptr<test::HomeScene> m_scene;

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    // Looks once, after a frame, and gives null when the item is not there; for something that has
    // yet to appear, call waitFor first.
    QQuickItem *find(const QString &name) const
    {
        test::waitForFrame(window());
        return m_scene->findInWindow(name);
    }
    // Polls for up to ten seconds, then lets one more frame pass so that the new item has been
    // laid out before it is clicked.
    bool waitFor(const QString &name) const
    {
        return test::spinUntil([&] { return m_scene->findInWindow(name) != nullptr; }, 10000)
            && test::waitForFrame(window());
    }
    void hover(const QQuickItem *item) const { test::hoverOver(window(), item); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    // Opens the account menu and presses one of its entries.
    void pressMenuEntry(const QString &entry)
    {
        // Hovering alone opens the menu. The pointer then moves to a point inside the panel before
        // it goes on to the entry.
        hover(find(QStringLiteral("accountProfileMenu")));
        QVERIFY(waitFor(entry));
        QQuickItem *panel = find(QStringLiteral("profileMenuPanel"));
        QTest::mouseMove(window(), test::QmlScene::sceneRect(panel).topLeft().toPoint() + QPoint(30, 10));
        click(find(entry));
    }
    QString tooltipOf(QQuickItem *button) const { return button->property("tooltip").toString(); }
    QString iconOf(QQuickItem *button) const { return button->property("iconName").toString(); }

private Q_SLOTS:
    void init()
    {
        m_scene.reset();
        m_standin.reset();
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        // The window opens maximised.
        m_window = std::make_unique<test::FakeWindowService>();
        m_window->state.maximized = true;
        // Installed before the scene is built, so that the home's window calls reach the fake from
        // the start.
        platform::WindowService::setInstance(m_window.get());
        m_scene = std::make_unique<test::HomeScene>();
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(session);
        QVERIFY(m_scene->load(*session, QSize(1280, 720)));
        // The tests count on the first page being there; resizeLoadsWhatFits compares the item
        // count straight away.
        QVERIFY(m_scene->waitForCatalog());
    }
    void cleanup()
    {
        // The scene goes while the service it may call is still installed, and the instance is
        // cleared before the fake is deleted, so no pointer to a dead object is left behind.
        m_scene.reset();
        platform::WindowService::setInstance(nullptr);
        m_window.reset();
        m_standin.reset();
    }

    // A press asks the window for its real state and acts on that, while the tooltip and icon
    // follow a flag that the press sets. The first press finds the window maximised, restores it
    // and leaves the flag off; the second finds it restored, maximises it and turns the flag on.
    void windowButtonsFollowTheirPresses()
    {
        QQuickItem *maximize = find(QStringLiteral("maximizeButton"));
        // The flag starts off though the window opened maximised.
        QCOMPARE(tooltipOf(maximize), QStringLiteral("Maximizar"));
        QCOMPARE(iconOf(maximize), QStringLiteral("crop_square"));

        m_window->calls.clear();
        click(maximize);
        QVERIFY(m_window->calls.contains(QStringLiteral("isMaximized?")));
        // The filter is a case-sensitive substring match: it takes both "maximize" and
        // "unmaximize" but not "isMaximized?", so the list shows exactly which action was called.
        QCOMPARE(m_window->calls.filter(QStringLiteral("maximize")),
                 QStringList{QStringLiteral("unmaximize")});
        QCOMPARE(tooltipOf(maximize), QStringLiteral("Maximizar"));
        QCOMPARE(iconOf(maximize), QStringLiteral("crop_square"));

        // Only the button changes the flag: maximised some other way (the
        // system), it keeps what the last press left.
        m_window->setMaximized(true);
        QCOMPARE(tooltipOf(maximize), QStringLiteral("Maximizar"));
        m_window->setMaximized(false);
        m_window->calls.clear();
        click(maximize);
        QCOMPARE(m_window->calls.filter(QStringLiteral("maximize")), QStringList{QStringLiteral("maximize")});
        QCOMPARE(tooltipOf(maximize), QStringLiteral("Restaurar"));
        QCOMPARE(iconOf(maximize), QStringLiteral("filter_none"));

        m_window->calls.clear();
        click(find(QStringLiteral("minimizeButton")));
        click(find(QStringLiteral("closeButton")));
        // Anchored to whole names, and compared as a list, so the order of the two presses counts
        // as well.
        QCOMPARE(m_window->calls.filter(QRegularExpression(QStringLiteral("^(minimize|close)$"))),
                 (QStringList{QStringLiteral("minimize"), QStringLiteral("close")}));
        QCOMPARE(tooltipOf(find(QStringLiteral("closeButton"))), QStringLiteral("Fechar"));
        QCOMPARE(tooltipOf(find(QStringLiteral("minimizeButton"))), QStringLiteral("Minimizar"));
    }

    void accountOverlays_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("screen");

        QTest::newRow("settings") << "menuSettings"
                                  << "settingsView";
        QTest::newRow("trakt") << "menuTrakt"
                               << "traktView";
        QTest::newRow("history") << "menuHistory"
                                 << "historyView";
        QTest::newRow("favorites") << "menuFavorites"
                                   << "favoritesView";
    }
    void accountOverlays()
    {
        QFETCH(QString, entry);
        QFETCH(QString, screen);

        pressMenuEntry(entry);
        QVERIFY(waitFor(screen));
        auto *menu = find(QStringLiteral("accountProfileMenu"))
                         ->findChild<ProfileMenuController *>(QStringLiteral("profileMenuController"));
        QVERIFY(!menu->isOpen());
        // The home's own route and the overlay on top of it.
        QCOMPARE(navigator()->depth(), 2);
        NavigatorRoute *overlay = navigator()->currentRoute();
        QVERIFY(overlay->isOverlay());
        QCOMPARE(overlay->backdropBlur(), HomeScreenController::accountOverlayBlur);
        // The home stays drawn (blurred) under it.
        QVERIFY(m_scene->homeView()->isVisible());
        const AuthSessionModel session = *m_scene->screen()->session();
        QCOMPARE(overlay->properties().value(QStringLiteral("session")).value<AuthSessionModel>(), session);
        // Settings alone is checked for a session target, which is the home's controller itself.
        if (screen == QLatin1String("settingsView"))
            QCOMPARE(overlay->properties().value(QStringLiteral("sessionTarget")).value<QObject *>(),
                     m_scene->screen());

        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QVERIFY(!m_scene->screen()->isRouteOpen());
    }

    void manualImportOverlay()
    {
        pressMenuEntry(QStringLiteral("menuImport"));
        QVERIFY(waitFor(QStringLiteral("importOverlay")));
        QCOMPARE(m_scene->screen()->overlayMode(), HomeScreenController::OverlayMode::Manual);
        QCOMPARE(find(QStringLiteral("importOverlayTitle"))->property("text").toString(),
                 QStringLiteral("Importar lista M3U"));
        // Unlike the account screens, this overlay is a mode of the home's controller and not a
        // route, so nothing is pushed.
        QCOMPARE(navigator()->depth(), 1);

        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return !m_scene->findInWindow(QStringLiteral("importOverlay")); }));
        QCOMPARE(m_scene->screen()->overlayMode(), HomeScreenController::OverlayMode::None);
        // The interrupted-import check comes again once the overlay is gone.
        QVERIFY(m_scene->screen()->importWatch()->isCheckPending());
    }

    void popularScreen()
    {
        click(find(QStringLiteral("popularButton")));
        QVERIFY(waitFor(QStringLiteral("popularView")));
        QCOMPARE(navigator()->depth(), 2);
        QVERIFY(!navigator()->currentRoute()->isOverlay());
        // While it is open the home opens nothing more.
        m_scene->screen()->openPopular();
        // A second push would have made the depth 3; the open route makes the call do nothing.
        QCOMPARE(navigator()->depth(), 2);
        click(find(QStringLiteral("popularBackButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QVERIFY(!m_scene->screen()->isRouteOpen());
    }

    // A window grown past what the first page fills asks for the next page
    // without any scrolling.
    void resizeLoadsWhatFits()
    {
        CatalogController *catalog = m_scene->catalog();
        // Exactly one page at the start, so any growth later must come from the resize.
        QCOMPARE(catalog->items().size(), CatalogController::pageSize);
        QVERIFY(catalog->hasMore());
        // Wide and tall enough that the banner, the continue-watching row
        // and three rows of the first page leave room for more.
        window()->resize(3840, 2160);
        QVERIFY(
            test::spinUntil([&] { return window()->width() == 3840 && window()->height() == 2160; }, 5000));
        // The root item is given the size too, once the window has taken it. No input is sent from
        // here on, so the second page can only come from the new measures.
        m_scene->root()->setSize(QSizeF(3840, 2160));
        QVERIFY(
            test::spinUntil([&] { return catalog->items().size() > CatalogController::pageSize; }, 15000));
        // Still at the top: the position is compared with originY because a Flickable's content
        // need not begin at 0.
        QCOMPARE(m_scene->find(QStringLiteral("homePage"))->property("contentY").toReal(),
                 m_scene->find(QStringLiteral("homePage"))->property("originY").toReal());
    }
};

// The scene needs a GUI application for its window and input events, unlike the layout test.
QTEST_MAIN(TestHomeRoutes)
#include "tst_home_routes.moc"
