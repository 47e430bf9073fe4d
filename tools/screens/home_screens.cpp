// Renders the home in its states to PNG files, at the two window sizes the
// program is checked at and at the smallest window (800x450), with the stand-in as server: the skeleton, the
// loaded grid, the banner while it loads, the pinned category header after
// scrolling, an empty search, an empty filter, a first page that failed, the
// open account menu with one and with five profiles, a card under the
// pointer, the trending banner with one and with three titles, and the
// continue-watching row under the pointer with more cards than fit.
//
//     home_screens <output folder>

#include "support/HomeScene.h"
#include "support/ScreenRenderer.h"

#include "support/Standin.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QGuiApplication>
#include <QTest>

#include <functional>
#include <optional>
#include <tuple>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

const QString catalogFile = QStringLiteral("catalog_service_v1.php");
const QString listEndpoint = QStringLiteral("player_catalog_listar");
const QString discoveryFile = QStringLiteral("tmdb_discovery_service_v1.php");
const QString trendingEndpoint = QStringLiteral("player_tmdb_trending");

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
    // The stand-in's trending answer for the demo profile cut to its first
    // `count` titles, as a fault that answers with it.
    std::optional<test::StandinFault> trendingOf(int count)
    {
        const auto signedIn = session(seed::demoLogin, seed::demoPassword);
        if (!signedIn)
            return std::nullopt;
        test::StandinReply reply = standin.call(discoveryFile, trendingEndpoint, {}, signedIn->accessToken);
        if (!reply.isSuccess()) {
            fail("no trending list", QStringLiteral("trending"));
            return std::nullopt;
        }
        QJsonObject dados = reply.dados();
        QJsonArray items = dados.value(QStringLiteral("items")).toArray();
        while (items.size() > count)
            items.removeLast();
        dados.insert(QStringLiteral("items"), items);
        QJsonObject envelope = reply.envelope;
        envelope.insert(QStringLiteral("dados"), dados);
        return test::StandinFault{.file = discoveryFile,
                                  .endpoint = trendingEndpoint,
                                  .body = QJsonDocument(envelope).toJson(QJsonDocument::Compact)};
    }
    // Saves some progress on the first source of `count` more movies of the
    // demo profile, so that its continue-watching row holds more than a
    // window shows.
    void startTitles(int count)
    {
        const auto signedIn = session(seed::demoLogin, seed::demoPassword);
        if (!signedIn)
            return;
        for (int id = 100; id < 100 + count; ++id) {
            const test::StandinReply detail = standin.call(
                catalogFile, QStringLiteral("player_catalog_detalhe"), {{QStringLiteral("item_id"), id}},
                signedIn->accessToken);
            const QJsonArray sources = detail.dados().value(QStringLiteral("sources")).toArray();
            if (sources.isEmpty())
                continue;
            standin.call(QStringLiteral("playback_service_v1.php"), QStringLiteral("player_playback_progress_salvar"),
                         {{QStringLiteral("source_id"), sources.first().toObject().value(QStringLiteral("id"))},
                          {QStringLiteral("position_seconds"), 20},
                          {QStringLiteral("duration_seconds"), 60}},
                         signedIn->accessToken);
        }
    }
    void all()
    {
        // The banner while its list loads.
        demoShot(
            QStringLiteral("home-banner-loading"), QStringLiteral("trendingSkeleton"), {},
            test::StandinFault{.file = discoveryFile, .endpoint = trendingEndpoint, .delayMs = 8000, .times = 1},
            true);
        // The banner with one title (no arrows, no dots) and with three
        // under the pointer (arrows, three dots, the first current).
        for (const int count : {1, 3}) {
            const QString name = QStringLiteral("home-banner-%1").arg(count);
            const auto fault = trendingOf(count);
            if (!fault)
                continue;
            demoShot(name, {}, [&](test::HomeScene &scene) {
                if (count > 1) {
                    QQuickItem *banner = scene.findInWindow(QStringLiteral("trendingBanner"));
                    QTest::mouseMove(scene.window(), test::QmlScene::sceneRect(banner).center().toPoint()
                                                         + QPoint(0, int(banner->height() / 4)));
                }
                return true;
            }, fault);
        }
        demoShot(
            QStringLiteral("home-skeleton"), QStringLiteral("catalogSkeleton"), {},
            test::StandinFault{.file = catalogFile, .endpoint = listEndpoint, .delayMs = 8000, .times = 1},
            true);
        demoShot(QStringLiteral("home-grid"), {}, {});
        // A card under the pointer: grown, with its favorite and watched
        // buttons.
        demoShot(QStringLiteral("home-hovered-card"), {}, [&](test::HomeScene &scene) {
            // The grid's first row right under the pinned header.
            QQuickItem *page = scene.find(QStringLiteral("homePage"));
            const double headerOffset = scene.screen()->lastHeaderOffset().value_or(size.height() * 1.5);
            page->setProperty("contentY", page->property("originY").toReal() + headerOffset - 70 + 40);
            if (!test::waitForFrame(scene.window()))
                return false;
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
            const double headerOffset = scene.screen()->lastHeaderOffset().value_or(size.height() * 1.5);
            page->setProperty("contentY", page->property("originY").toReal() + headerOffset - 70 + 40);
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
        // The continue-watching row under the pointer, scrolled to it, with
        // more cards than the window holds: its arrows show.
        // (Last: it starts more titles for the demo profile.)
        startTitles(14);
        demoShot(QStringLiteral("home-continue-row"), {}, [&](test::HomeScene &scene) {
            const QString name = QStringLiteral("home-continue-row");
            if (!waitForState(scene, QStringLiteral("continueWatchingCard0"), name))
                return false;
            // The row starts right under the banner.
            QQuickItem *page = scene.find(QStringLiteral("homePage"));
            page->setProperty("contentY", page->property("originY").toReal() + scene.screen()->bannerHeight()
                                              - size.height() * 0.3);
            if (!test::waitForFrame(scene.window()))
                return false;
            QQuickItem *row = scene.findInWindow(QStringLiteral("continueWatchingRow"));
            QTest::mouseMove(scene.window(), test::QmlScene::sceneRect(row).center().toPoint() + QPoint(0, 60));
            if (!test::spinUntil(
                    [&] { return scene.findInWindow(QStringLiteral("continueWatchingArrowRight")) != nullptr; },
                    5000)) {
                fail("the row's arrows did not show", name);
                return false;
            }
            return true;
        });
    }
};
} // namespace

int main(int argc, char **argv)
{
    return test::renderScreens<Renderer>(argc, argv, test::checkedWindowSizesWithSmallest);
}
