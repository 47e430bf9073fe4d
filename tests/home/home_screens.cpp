// Renders the home in its states to PNG files, at the two window sizes the
// program is checked at, with the stand-in as server: the skeleton, the
// loaded grid, the pinned category header after scrolling, an empty search,
// an empty filter, a first page that failed, the open account menu with one
// and with five profiles, and a card under the pointer.
//
//     home_screens <output folder>

#include "HomeScene.h"
#include "../prehome/ScreenRenderer.h"

#include "support/Standin.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <optional>
#include <tuple>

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

    QString fileName(const QString &name) const { return test::screenFileName(folder, name, size); }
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
        const bool postersIn = test::spinUntil(
            [&] { return scene.find(QStringLiteral("shimmer")) == nullptr; }, 20000);
        return postersIn && test::waitForQuiet(scene.window(), 250, 10000)
            && test::waitForFrame(scene.window());
    }
    // For a screen whose spinner or shimmer runs on purpose.
    bool settleMoving(test::HomeScene &scene) const
    {
        return test::waitForFrame(scene.window()) && test::waitForFrame(scene.window());
    }
    void grab(test::HomeScene &scene, const QString &name)
    {
        if (!test::saveWindowPicture(scene.window(), fileName(name)))
            ++failures;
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
        if (test::spinUntil([&] { return scene.findInWindow(objectName) != nullptr; }, 15000))
            return true;
        fail("the expected state did not show", name);
        return false;
    }

    // Opens a home for the account (with `fault` on the stand-in while it
    // opens), waits for what `ready` names (the loaded catalog when empty),
    // runs `act` and writes the picture; `moving` for a screen that animates
    // on purpose.
    void shot(const QString &name, const char *login, const char *password, const QString &ready,
              const std::optional<test::StandinFault> &fault,
              const std::function<bool(test::HomeScene &)> &act, bool moving = false)
    {
        const auto signedIn = session(login, password);
        if (!signedIn)
            return;
        if (fault)
            standin.setFault(*fault);
        test::HomeScene scene(false);
        const bool opened = open(scene, *signedIn, name)
            && (ready.isEmpty() ? waitForCatalog(scene, name) : waitForState(scene, ready, name));
        if (opened && (!act || act(scene))) {
            if (moving)
                settleMoving(scene);
            else if (!settle(scene))
                fail("did not settle", name);
            grab(scene, name);
        }
        standin.reset();
    }
    void demoShot(const QString &name, const QString &ready,
                  const std::function<bool(test::HomeScene &)> &act,
                  const std::optional<test::StandinFault> &fault = std::nullopt, bool moving = false)
    {
        shot(name, seed::demoLogin, seed::demoPassword, ready, fault, act, moving);
    }
    void all()
    {
        demoShot(
            QStringLiteral("home-skeleton"), QStringLiteral("catalogSkeleton"), {},
            test::StandinFault{.file = catalogFile, .endpoint = listEndpoint, .delayMs = 8000, .times = 1},
            true);
        demoShot(QStringLiteral("home-grid"), {}, {});
        // A card under the pointer: grown, with its favorite and watched
        // buttons.
        demoShot(QStringLiteral("home-hovered-card"), {}, [&](test::HomeScene &scene) {
            QQuickItem *card = scene.findAll(QStringLiteral("catalogCard")).value(1);
            if (!card) {
                fail("no card to hover", QStringLiteral("home-hovered-card"));
                return false;
            }
            QTest::mouseMove(scene.window(), test::QmlScene::sceneRect(card).center().toPoint());
            return true;
        });
        // Scrolled down: the category header pinned under the title bar.
        demoShot(QStringLiteral("home-pinned-header"), {}, [&](test::HomeScene &scene) {
            QQuickItem *page = scene.find(QStringLiteral("homePage"));
            page->setProperty("contentY", page->property("originY").toReal() + size.height() * 0.9);
            if (test::spinUntil([&] { return scene.screen()->headerPinned(); }, 5000))
                return true;
            fail("the header did not pin", QStringLiteral("home-pinned-header"));
            return false;
        });
        demoShot(QStringLiteral("home-empty-search"), {}, [&](test::HomeScene &scene) {
            scene.scene().type(scene.find(QStringLiteral("searchField")), QStringLiteral("zzqxw"));
            restPointer(scene);
            return waitForState(scene, QStringLiteral("catalogEmpty"), QStringLiteral("home-empty-search"));
        });
        // A category the account does not have lists nothing.
        demoShot(QStringLiteral("home-empty-filter"), {}, [&](test::HomeScene &scene) {
            scene.screen()->selectCategory(QStringLiteral("Sem titulos"));
            return waitForState(scene, QStringLiteral("catalogEmpty"), QStringLiteral("home-empty-filter"));
        });
        demoShot(
            QStringLiteral("home-error"), QStringLiteral("catalogError"), {},
            test::StandinFault{.file = catalogFile, .endpoint = listEndpoint, .status = 500, .times = 1});
        for (const auto &[name, login, password] :
             {std::tuple{QStringLiteral("home-menu-1-profile"), seed::oneProfileLogin,
                         seed::oneProfilePassword},
              std::tuple{QStringLiteral("home-menu-5-profiles"), seed::fiveProfilesLogin,
                         seed::fiveProfilesPassword}}) {
            const QString shotName = name;
            shot(shotName, login, password, {}, std::nullopt, [&](test::HomeScene &scene) {
                QQuickItem *trigger = scene.find(QStringLiteral("accountProfileMenu"));
                QTest::mouseMove(scene.window(), test::QmlScene::sceneRect(trigger).center().toPoint());
                return waitForState(scene, QStringLiteral("profileMenuPanel"), shotName);
            });
        }
    }
};
} // namespace

int main(int argc, char **argv)
{
    return test::renderScreens<Renderer>(argc, argv);
}
