// Renders the home in its states to PNG files, at the two window sizes the
// program is checked at, with the stand-in as server: the skeleton, the
// loaded grid, the pinned category header after scrolling, an empty search,
// an empty filter, a first page that failed, the open account menu with one
// and with five profiles, and a card under the pointer.
//
//     home_screens <output folder>

#include "HomeScene.h"

#include "support/Standin.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TelvoraPlugin)

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

const QString catalogFile = QStringLiteral("catalog_service_v1.php");
const QString listEndpoint = QStringLiteral("player_catalog_listar");

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    QString fileName(const QString &name) const
    {
        return QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
    }
    void fail(const char *what, const QString &name)
    {
        qWarning("%s: %s", qPrintable(name), what);
        ++failures;
    }
    // The pointer rests where nothing reacts to it (left of the strip).
    void restPointer(test::HomeScene &scene) const
    {
        QTest::mouseMove(scene.window(), QPoint(4, size.height() - 4));
    }
    // The posters in view are in (or failed), nothing animates any more,
    // then a fresh frame.
    bool settle(test::HomeScene &scene) const
    {
        const bool postersIn =
            test::spinUntil([&] { return scene.find(QStringLiteral("shimmer")) == nullptr; }, 20000);
        return postersIn && test::waitForQuiet(scene.window(), 250, 10000) && test::waitForFrame(scene.window());
    }
    // For a screen whose spinner or shimmer runs on purpose.
    bool settleMoving(test::HomeScene &scene) const
    {
        return test::waitForFrame(scene.window()) && test::waitForFrame(scene.window());
    }
    void grab(test::HomeScene &scene, const QString &name)
    {
        const QImage image = scene.window()->grabWindow();
        if (image.isNull() || !image.save(fileName(name))) {
            fail("could not write the picture", name);
            return;
        }
        qInfo("%s", qPrintable(fileName(name)));
    }
    std::optional<AuthSessionModel> session(const char *login, const char *password)
    {
        auto signedIn = test::signedInSession(login, password);
        if (!signedIn)
            ++failures;
        return signedIn;
    }
    bool open(test::HomeScene &scene, const AuthSessionModel &session, const QString &name)
    {
        if (!scene.load(session, size)) {
            fail("the home did not open", name);
            return false;
        }
        restPointer(scene);
        return true;
    }
    bool waitForCatalog(test::HomeScene &scene, const QString &name)
    {
        if (scene.waitForCatalog())
            return true;
        fail("the catalog did not load", name);
        return false;
    }
    bool waitForState(test::HomeScene &scene, const QString &objectName, const QString &name)
    {
        if (test::spinUntil([&] { return scene.find(objectName) != nullptr; }, 15000))
            return true;
        fail("the expected state did not show", name);
        return false;
    }

    void skeleton()
    {
        const QString name = QStringLiteral("home-skeleton");
        const auto signedIn = session(seed::demoLogin, seed::demoPassword);
        if (!signedIn)
            return;
        standin.setFault({.file = catalogFile, .endpoint = listEndpoint, .delayMs = 8000, .times = 1});
        test::HomeScene scene(false);
        if (open(scene, *signedIn, name) && waitForState(scene, QStringLiteral("catalogSkeleton"), name)) {
            settleMoving(scene);
            grab(scene, name);
        }
        standin.reset();
    }

    void loadedScrolledAndHovered()
    {
        const auto signedIn = session(seed::demoLogin, seed::demoPassword);
        if (!signedIn)
            return;
        test::HomeScene scene(false);
        if (!open(scene, *signedIn, QStringLiteral("home-grid")) || !waitForCatalog(scene, QStringLiteral("home-grid")))
            return;
        if (!settle(scene))
            fail("did not settle", QStringLiteral("home-grid"));
        grab(scene, QStringLiteral("home-grid"));

        // A card under the pointer: grown, with its favorite and watched
        // buttons.
        QQuickItem *card = scene.findAll(QStringLiteral("catalogCard")).value(1);
        if (card) {
            QTest::mouseMove(scene.window(), test::QmlScene::sceneRect(card).center().toPoint());
            settle(scene);
            grab(scene, QStringLiteral("home-hovered-card"));
        } else {
            fail("no card to hover", QStringLiteral("home-hovered-card"));
        }
        restPointer(scene);

        // Scrolled down: the category header pinned under the title bar.
        const QString pinned = QStringLiteral("home-pinned-header");
        QQuickItem *page = scene.find(QStringLiteral("homePage"));
        page->setProperty("contentY", page->property("originY").toReal() + size.height() * 0.9);
        if (!test::spinUntil([&] { return scene.screen()->headerPinned(); }, 5000))
            fail("the header did not pin", pinned);
        settle(scene);
        grab(scene, pinned);
    }

    void emptySearch()
    {
        const QString name = QStringLiteral("home-empty-search");
        const auto signedIn = session(seed::demoLogin, seed::demoPassword);
        if (!signedIn)
            return;
        test::HomeScene scene(false);
        if (!open(scene, *signedIn, name) || !waitForCatalog(scene, name))
            return;
        QQuickItem *field = scene.find(QStringLiteral("searchField"));
        scene.scene().type(field, QStringLiteral("zzqxw"));
        if (waitForState(scene, QStringLiteral("catalogEmpty"), name)) {
            restPointer(scene);
            settle(scene);
            grab(scene, name);
        }
    }

    void emptyFilter()
    {
        const QString name = QStringLiteral("home-empty-filter");
        const auto signedIn = session(seed::demoLogin, seed::demoPassword);
        if (!signedIn)
            return;
        test::HomeScene scene(false);
        if (!open(scene, *signedIn, name) || !waitForCatalog(scene, name))
            return;
        // A category the account does not have lists nothing.
        scene.screen()->selectCategory(QStringLiteral("Sem titulos"));
        if (waitForState(scene, QStringLiteral("catalogEmpty"), name)) {
            settle(scene);
            grab(scene, name);
        }
    }

    void firstPageError()
    {
        const QString name = QStringLiteral("home-error");
        const auto signedIn = session(seed::demoLogin, seed::demoPassword);
        if (!signedIn)
            return;
        standin.setFault({.file = catalogFile, .endpoint = listEndpoint, .status = 500, .times = 1});
        test::HomeScene scene(false);
        if (open(scene, *signedIn, name) && waitForState(scene, QStringLiteral("catalogError"), name)) {
            settle(scene);
            grab(scene, name);
        }
        standin.reset();
    }

    void accountMenu(const QString &name, const char *login, const char *password)
    {
        const auto signedIn = session(login, password);
        if (!signedIn)
            return;
        test::HomeScene scene(false);
        if (!open(scene, *signedIn, name) || !waitForCatalog(scene, name))
            return;
        QQuickItem *trigger = scene.find(QStringLiteral("accountProfileMenu"));
        QTest::mouseMove(scene.window(), test::QmlScene::sceneRect(trigger).center().toPoint());
        if (test::spinUntil([&] { return scene.findInWindow(QStringLiteral("profileMenuPanel")) != nullptr; },
                            5000)) {
            settle(scene);
            grab(scene, name);
        } else {
            fail("the account menu did not open", name);
        }
    }

    void all()
    {
        skeleton();
        loadedScrolledAndHovered();
        emptySearch();
        emptyFilter();
        firstPageError();
        accountMenu(QStringLiteral("home-menu-1-profile"), seed::oneProfileLogin, seed::oneProfilePassword);
        accountMenu(QStringLiteral("home-menu-5-profiles"), seed::fiveProfilesLogin, seed::fiveProfilesPassword);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(folder);
    // Sessions signed in here stay out of the user's own data folder.
    const test::TemporaryDataFolder appData;

    test::Standin standin;
    if (!standin.isRunning()) {
        qCritical("stand-in did not start: %s", qPrintable(standin.errorString()));
        return 2;
    }
    int failures = 0;
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        Renderer renderer{standin, folder, size};
        renderer.all();
        failures += renderer.failures;
    }
    return failures == 0 ? 0 : 1;
}
