// Renders the Trakt overlay over the home to PNG files, at the two window
// sizes the program is checked at, with the stand-in as server: the first
// read loading and failed, Trakt not set up, the link (the user name, the
// device code, the message once linked), a linked profile before an import,
// the import running and done, the review on its first and its last page,
// the review emptied, and a message line.
//
// Each size walks one profile of the demo account through the whole link,
// so the stand-in's state carries from one picture to the next.
//
//     trakt_screens <output folder>

#include "support/HomeScene.h"
#include "support/ScreenRenderer.h"

#include "controller/home/HomeScreenController.h"
#include "controller/trakt/TraktViewController.h"
#include "support/FakeClock.h"
#include "support/Standin.h"

#include <QCursor>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

using Body = TraktViewController::Body;

// The program's clock for the whole run: requests that outlive their shot
// still hold timers of it.
test::FakeClock *runClock = nullptr;

const QString traktFile = QStringLiteral("trakt_service_v1.php");

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    using Act = std::function<bool(test::HomeScene &, TraktViewController &)>;
    struct Shot {
        QString name;
        // The overlay's body once it is ready to be drawn.
        Body body = Body::Connected;
        // Before the overlay opens (the stand-in's state or a fault).
        std::function<bool()> prepare;
        // Once the body shows: brings the overlay to the state drawn.
        Act act;
        // After the picture (the stand-in's state put back).
        std::function<bool()> finish;
        // The list scrolled so that the review's page is at the top.
        bool showGrid = false;
    };

    // One profile per size: the link, the import and the review rows are
    // the profile's own.
    int profileIndex() const { return size.width() >= 1920 ? 1 : 0; }

    // The pointer rests on the dimmed home at the window's corner, over
    // nothing that reacts to it: the display's own pointer too, which starts
    // in the middle of the screen, where the window would otherwise feel it.
    static void restPointer(QQuickWindow *window)
    {
        const QPoint corner(4, window->height() - 4);
        QCursor::setPos(window->mapToGlobal(corner));
        QTest::mouseMove(window, corner);
    }

    void fail(const char *what, const QString &name)
    {
        qWarning("%s: %s", qPrintable(name), what);
        ++failures;
    }
    static TraktViewController *controllerOf(const test::HomeScene &scene)
    {
        QQuickItem *view = scene.findInWindow(QStringLiteral("traktView"));
        return view ? view->findChild<TraktViewController *>(QStringLiteral("traktController")) : nullptr;
    }
    static bool until(const std::function<bool()> &condition) { return test::spinUntil(condition, 20000); }

    // Scrolls the content so that the review's page starts at its top (or
    // as far as the content goes).
    static bool scrollToGrid(const test::HomeScene &scene)
    {
        QQuickItem *list = scene.findInWindow(QStringLiteral("traktList"));
        QQuickItem *grid = scene.findInWindow(QStringLiteral("traktReviewGrid"));
        if (!list || !grid)
            return false;
        auto *content = list->property("contentItem").value<QQuickItem *>();
        const qreal top = grid->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = qMax(0.0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", qMin(top, most));
        return true;
    }

    void shot(const Shot &shot)
    {
        const QString name = shot.name;
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword, profileIndex());
        if (!session) {
            fail("no session", name);
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        restPointer(scene.window());
        if (shot.prepare && !shot.prepare()) {
            fail("could not prepare the stand-in", name);
            return;
        }
        scene.screen()->openAccountOverlay(HomeScreenController::AccountOverlay::Trakt);
        TraktViewController *controller = nullptr;
        const bool shown = until([&] {
            controller = controllerOf(scene);
            return controller && controller->body() == shot.body;
        });
        if (!shown || (shot.act && !shot.act(scene, *controller))) {
            fail("the expected state did not show", name);
            standin.reset();
            if (shot.finish)
                shot.finish();
            return;
        }
        if (shot.showGrid && !(test::waitForFrame(scene.window()) && scrollToGrid(scene)))
            fail("no review page to scroll to", name);
        // The spinners drawn a little way round.
        restPointer(scene.window());
        runClock->advance(400);
        const bool settled = scene.scene().waitForPictures() && test::waitForQuiet(scene.window(), 400, 10000)
            && test::waitForFrame(scene.window());
        if (!settled)
            fail("did not settle", name);
        if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, size)))
            ++failures;
        standin.reset();
        if (shot.finish && !shot.finish())
            fail("could not put the stand-in back", name);
    }

    bool setConfigured(bool configured) const
    {
        return standin
            .postJson(QStringLiteral("/__standin/trakt_configured"),
                      {{QStringLiteral("configured"), configured}})
            .isSuccess();
    }
    bool traktFault(const QString &endpoint, std::optional<int> status, int delayMs) const
    {
        return standin.setFault(
            {.file = traktFile, .endpoint = endpoint, .delayMs = delayMs, .status = status, .times = 1});
    }

    // A user name typed and "Gerar codigo Trakt" pressed: the code is out.
    static bool codeShown(TraktViewController &controller)
    {
        controller.setUsernameField(QStringLiteral("maria_assiste"));
        controller.start();
        return until([&] { return controller.hasDeviceAuth() && !controller.busy(); });
    }
    // The code confirmed on the stand-in's site and "Ja autorizei" pressed.
    Act linked() const
    {
        return [this](test::HomeScene &, TraktViewController &controller) {
            if (!codeShown(controller))
                return false;
            const test::StandinReply reply = standin.postJson(
                QStringLiteral("/__standin/trakt_authorize"),
                {{QStringLiteral("user_code"), controller.userCode()}});
            if (!reply.isSuccess())
                return false;
            controller.complete();
            return until([&] { return controller.body() == Body::Connected && !controller.busy(); });
        };
    }
    static bool imported(TraktViewController &controller)
    {
        controller.importWatched();
        return until([&] { return controller.importDone() && !controller.importing(); });
    }
    static bool shownRow(const TraktViewController &controller, qint64 id)
    {
        // A row that left the page but keeps its place is not shown as one.
        for (const QVariant &row : controller.review()->rows()) {
            const QVariantMap map = row.toMap();
            if (map.value(QStringLiteral("id")).toLongLong() == id
                && !map.value(QStringLiteral("settled")).toBool())
                return true;
        }
        return false;
    }
    static bool reviewOpen(TraktViewController &controller)
    {
        if (!controller.importDone() && !imported(controller))
            return false;
        controller.review()->openReconciliation();
        return until(
            [&] { return controller.review()->gridShown() && !controller.review()->loadingReview(); });
    }
    static bool lastPage(TraktViewController &controller)
    {
        if (!reviewOpen(controller))
            return false;
        while (controller.review()->canGoForward()) {
            const qint64 page = controller.review()->reviewPage()->page;
            controller.review()->nextPage();
            if (!until([&] {
                    return !controller.review()->loadingReview()
                        && controller.review()->reviewPage()->page == page + 1;
                }))
                return false;
        }
        return true;
    }
    // Every row sent (reliable ones) or ignored, page by page, until the
    // review holds none.
    static bool reviewEmptied(TraktViewController &controller)
    {
        if (!reviewOpen(controller))
            return false;
        for (int round = 0; round < 100 && controller.review()->gridShown(); ++round) {
            // The first row still on the page (a sent one keeps its place).
            QVariantMap row;
            for (const QVariant &shown : controller.review()->rows()) {
                row = shown.toMap();
                if (!row.value(QStringLiteral("settled")).toBool())
                    break;
            }
            const qint64 id = row.value(QStringLiteral("id")).toLongLong();
            if (row.value(QStringLiteral("canSend")).toBool())
                controller.review()->sendReconciliationItem(id);
            else
                controller.review()->ignoreReconciliationItem(id);
            const bool gone = until([&] {
                return !controller.review()->loadingReview() && controller.review()->pageCurrent()
                    && !shownRow(controller, id);
            });
            if (!gone)
                return false;
        }
        return !controller.review()->gridShown();
    }

    void all()
    {
        shot({.name = QStringLiteral("trakt-loading"), .body = Body::Loading, .prepare = [&] {
                  return traktFault(QStringLiteral("trakt_status"), std::nullopt, 30000);
              }});
        shot({.name = QStringLiteral("trakt-error"), .body = Body::Error, .prepare = [&] {
                  return traktFault(QStringLiteral("trakt_status"), 500, 0);
              }});
        shot({.name = QStringLiteral("trakt-not-configured"),
              .body = Body::NotConfigured,
              .prepare = [&] { return setConfigured(false); },
              .finish = [&] { return setConfigured(true); }});
        shot({.name = QStringLiteral("trakt-connect"), .body = Body::Connect});
        shot({.name = QStringLiteral("trakt-device-code"),
              .body = Body::Connect,
              .act = [](test::HomeScene &, TraktViewController &controller) {
                  return codeShown(controller);
              }});
        // "Trakt conectado com sucesso." over the linked profile.
        shot({.name = QStringLiteral("trakt-message"), .body = Body::Connect, .act = linked()});
        shot({.name = QStringLiteral("trakt-connected")});
        // The processing step held back by the stand-in.
        shot({.name = QStringLiteral("trakt-importing"),
              .prepare =
                  [&] {
                      return traktFault(QStringLiteral("trakt_import_watched_process_next"), std::nullopt,
                                        15000);
                  },
              .act =
                  [](test::HomeScene &, TraktViewController &controller) {
                      controller.importWatched();
                      return until([&] { return controller.importing() && controller.hasImportJob(); });
                  }});
        shot(
            {.name = QStringLiteral("trakt-imported"),
             .act = [](test::HomeScene &, TraktViewController &controller) { return imported(controller); }});
        shot(
            {.name = QStringLiteral("trakt-review-first-page"),
             .act = [](test::HomeScene &, TraktViewController &controller) { return reviewOpen(controller); },
             .showGrid = true});
        // The first reliable row sent: it keeps its place, faded.
        shot({.name = QStringLiteral("trakt-review-row-sent"),
              .act =
                  [](test::HomeScene &, TraktViewController &controller) {
                      if (!reviewOpen(controller))
                          return false;
                      for (const QVariant &shown : controller.review()->rows()) {
                          const QVariantMap row = shown.toMap();
                          if (!row.value(QStringLiteral("canSend")).toBool())
                              continue;
                          const qint64 id = row.value(QStringLiteral("id")).toLongLong();
                          controller.review()->sendReconciliationItem(id);
                          return until([&] {
                              return !controller.review()->loadingReview()
                                  && controller.review()->pageCurrent() && !shownRow(controller, id);
                          });
                      }
                      return false;
                  },
              .showGrid = true});
        shot({.name = QStringLiteral("trakt-review-last-page"),
              .act = [](test::HomeScene &, TraktViewController &controller) { return lastPage(controller); },
              .showGrid = true});
        shot({.name = QStringLiteral("trakt-review-empty"),
              .act = [](test::HomeScene &, TraktViewController &controller) {
                  return reviewEmptied(controller);
              }});
    }
};

} // namespace

int main(int argc, char **argv)
{
    test::FakeClock clock;
    runClock = &clock;
    return test::renderScreens<Renderer>(argc, argv);
}
