// Renders the account settings overlay over the home to PNG files, at the
// two window sizes the program is checked at and, for the tabs, in an
// 800 px wide window too (the navigation as a row above the content) and in
// the smallest window, 800 x 450, with
// the stand-in as server: each tab, the first read loading and failed, the
// e-mail code counting down and expired, the profile editor with its
// avatars (also beside five profiles), the profile quota used up, the delete
// question and a message.
//
//     settings_screens <output folder>

#include "support/HomeScene.h"
#include "support/ScreenRenderer.h"

#include "controller/home/HomeScreenController.h"
#include "controller/settings/SettingsViewController.h"
#include "support/FakeClock.h"
#include "support/Standin.h"

#include <QCursor>
#include <QTest>

#include <functional>
#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

using Tab = SettingsViewController::Tab;

// The program's clock for the whole run: the e-mail code's countdown moves
// only when a shot moves it, and requests that outlive their shot still
// hold timers of it.
test::FakeClock *runClock = nullptr;

struct Account {
    const char *login;
    const char *password;
};
constexpr Account demo{seed::demoLogin, seed::demoPassword};
constexpr Account oneProfile{seed::oneProfileLogin, seed::oneProfilePassword};
constexpr Account fiveProfiles{seed::fiveProfilesLogin, seed::fiveProfilesPassword};

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    struct Shot {
        QString name;
        Account account = demo;
        bool narrow = false;
        // The smallest window, 800 x 450, whatever the pass's size.
        bool smallest = false;
        // The overlay's body once it is ready to be drawn.
        SettingsViewController::Body body = SettingsViewController::Body::Content;
        // Before the overlay opens (a fault of the stand-in).
        std::function<bool()> prepare;
        // Once the body shows: brings the overlay to the state drawn.
        std::function<bool(test::HomeScene &, SettingsViewController &)> act;
    };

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
    static SettingsViewController *controllerOf(const test::HomeScene &scene)
    {
        QQuickItem *view = scene.findInWindow(QStringLiteral("settingsView"));
        return view ? view->findChild<SettingsViewController *>(QStringLiteral("settingsController"))
                    : nullptr;
    }
    static bool waitFor(const test::HomeScene &scene, const QString &objectName)
    {
        return test::spinUntil([&] { return scene.findInWindow(objectName) != nullptr; }, 20000);
    }

    void shot(const Shot &shot)
    {
        const QSize windowSize = shot.smallest ? QSize(800, 450)
            : shot.narrow                      ? QSize(800, size.height())
                                               : size;
        const QString name = shot.narrow ? shot.name + QStringLiteral("-narrow") : shot.name;
        const auto session = test::signedInSession(shot.account.login, shot.account.password, 0);
        if (!session) {
            fail("no session", name);
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, windowSize) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        restPointer(scene.window());
        if (shot.prepare && !shot.prepare()) {
            fail("could not prepare the stand-in", name);
            return;
        }
        scene.screen()->openAccountOverlay(HomeScreenController::AccountOverlay::Settings);
        SettingsViewController *controller = nullptr;
        const bool shown = test::spinUntil(
            [&] {
                controller = controllerOf(scene);
                return controller && controller->body() == shot.body;
            },
            20000);
        if (!shown || (shot.act && !shot.act(scene, *controller))) {
            fail("the expected state did not show", name);
            standin.reset();
            return;
        }
        // The spinners drawn part of the way round.
        restPointer(scene.window());
        runClock->advance(400);
        const bool settled = scene.scene().waitForPictures() && test::waitForQuiet(scene.window(), 400, 10000)
            && test::waitForFrame(scene.window());
        if (!settled)
            fail("did not settle", name);
        if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, windowSize)))
            ++failures;
        standin.reset();
    }

    static std::function<bool(test::HomeScene &, SettingsViewController &)> onTab(Tab tab)
    {
        return [tab](test::HomeScene &, SettingsViewController &controller) {
            controller.selectTab(tab);
            return true;
        };
    }
    bool settingsFault(std::optional<int> status, int delayMs) const
    {
        return standin.setFault({.file = QStringLiteral("auth_service_v1.php"),
                                 .endpoint = QStringLiteral("player_conta_configuracoes"),
                                 .delayMs = delayMs,
                                 .status = status});
    }
    // "Validar email" pressed and the code's countdown moved on by
    // `elapsedMs`.
    static std::function<bool(test::HomeScene &, SettingsViewController &)> codeSentFor(qint64 elapsedMs)
    {
        return [elapsedMs](test::HomeScene &scene, SettingsViewController &controller) {
            // Pressed through the controller: in the smallest window the
            // button is below the fold.
            if (!scene.findInWindow(QStringLiteral("settingsSendCodeButton")))
                return false;
            controller.identity()->sendEmailValidationCode();
            if (!test::spinUntil(
                    [&] {
                        return controller.identity()->codeSent() && !controller.identity()->sendingCode();
                    },
                    20000))
                return false;
            runClock->advance(elapsedMs);
            return true;
        };
    }

    // The first profile of the shown list in the editor.
    static bool editingFirst(test::HomeScene &scene, SettingsViewController &controller)
    {
        controller.selectTab(Tab::Profiles);
        const QVariantList profiles = controller.profiles()->profilesValue();
        if (profiles.isEmpty())
            return false;
        controller.profiles()->startEditProfile(profiles.first());
        return controller.profiles()->editorOpen() && waitFor(scene, QStringLiteral("settingsAvatarChoice"));
    }

    void all()
    {
        for (const bool narrow : {false, true}) {
            shot({.name = QStringLiteral("settings-account"), .account = oneProfile, .narrow = narrow});
            shot(
                {.name = QStringLiteral("settings-profiles"), .narrow = narrow, .act = onTab(Tab::Profiles)});
            shot(
                {.name = QStringLiteral("settings-password"), .narrow = narrow, .act = onTab(Tab::Password)});
        }
        shot({.name = QStringLiteral("settings-five-profiles-editor"),
              .account = fiveProfiles,
              .act = editingFirst});
        if (size == QSize(1280, 720)) {
            // Once: the smallest window does not follow the pass's size.
            shot({.name = QStringLiteral("settings-account"), .account = oneProfile, .smallest = true});
            shot({.name = QStringLiteral("settings-email-code"),
                  .account = oneProfile,
                  .smallest = true,
                  .act = codeSentFor(55000)});
            shot(
                {.name = QStringLiteral("settings-profiles"), .smallest = true, .act = onTab(Tab::Profiles)});
            shot({.name = QStringLiteral("settings-five-profiles-editor"),
                  .account = fiveProfiles,
                  .smallest = true,
                  .act = editingFirst});
            shot(
                {.name = QStringLiteral("settings-password"), .smallest = true, .act = onTab(Tab::Password)});
        }
        shot({.name = QStringLiteral("settings-loading"),
              .body = SettingsViewController::Body::Loading,
              .prepare = [&] { return settingsFault(std::nullopt, 30000); }});
        shot({.name = QStringLiteral("settings-error"),
              .body = SettingsViewController::Body::Error,
              .prepare = [&] { return settingsFault(500, 0); }});
        // 55 s after sending: "Expira em 14:05".
        shot({.name = QStringLiteral("settings-email-code"),
              .account = oneProfile,
              .act = codeSentFor(55000)});
        shot({.name = QStringLiteral("settings-email-code-expired"),
              .account = oneProfile,
              .act = codeSentFor(900000)});
        shot({.name = QStringLiteral("settings-profile-editor"),
              .act = [](test::HomeScene &scene, SettingsViewController &controller) {
                  controller.selectTab(Tab::Profiles);
                  controller.profiles()->startCreateProfile();
                  return controller.profiles()->editorOpen()
                      && !controller.profiles()->selectedAvatarText().isEmpty()
                      && waitFor(scene, QStringLiteral("settingsAvatarChoice"));
              }});
        shot({.name = QStringLiteral("settings-profile-quota"),
              .account = fiveProfiles,
              .act = onTab(Tab::Profiles)});
        shot({.name = QStringLiteral("settings-delete-profile"),
              .act = [](test::HomeScene &scene, SettingsViewController &controller) {
                  controller.selectTab(Tab::Profiles);
                  const QVariantList profiles = controller.profiles()->profilesValue();
                  if (profiles.size() < 2)
                      return false;
                  controller.profiles()->confirmDeleteProfile(profiles.at(1));
                  return waitFor(scene, QStringLiteral("settingsDeleteDialog"));
              }});
        // "Salvar dados" with the account's own data: its message line.
        shot({.name = QStringLiteral("settings-message"),
              .account = oneProfile,
              .act = [](test::HomeScene &, SettingsViewController &controller) {
                  controller.identity()->saveIdentity();
                  return test::spinUntil(
                      [&] { return controller.hasMessage() && !controller.identity()->savingIdentity(); },
                      20000);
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
