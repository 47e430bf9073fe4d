// Renders every screen before the home, in its states, to PNG files, at the
// two window sizes the program is checked at and the smallest window, with
// the stand-in as server.
//
//     prehome_screens <output folder>

#include "support/ScreenRenderer.h"

#include "controller/gate/AuthController.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QTest>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    // Counts problems, not pictures: a busy state that neither shows in time nor settles adds 2
    // for the one file.
    int failures = 0;

    QString fileName(const QString &name) const { return test::screenFileName(folder, name, size); }
    // Waits for what the picture needs; a screen that does not settle is
    // still written, and counted as a failure.
    void settle(test::PrehomeScene &scene, const QString &name)
    {
        if (!scene.waitUntilSettled()) {
            qWarning("%s did not settle", qPrintable(name));
            ++failures;
        }
    }
    // The same for a screen whose spinner turns: its pictures in, no
    // cross-fade running, then a frame with the spinner drawn.
    void settleSpinning(test::PrehomeScene &scene, const QString &name)
    {
        QQuickItem *backdrop = scene.find(QStringLiteral("demoBackdrop"));
        // The steps run in order and stop at the first that fails, so a screen adds one failure
        // here at most. Without a backdrop item there is no cross-fade to wait for, and that step
        // passes at once.
        const bool ok = scene.waitForPictures() && test::spinUntil([backdrop] {
                            return !backdrop || !backdrop->property("crossFading").toBool();
                        })
            && scene.waitForFrame() && scene.waitForFrame();
        if (!ok) {
            qWarning("%s did not settle", qPrintable(name));
            ++failures;
        }
    }
    void grab(test::PrehomeScene &scene, const QString &name)
    {
        if (!test::saveWindowPicture(scene.window(), fileName(name)))
            ++failures;
    }
    bool load(test::PrehomeScene &scene, const QString &body, const QVariantMap &properties = {})
    {
        // The failure is counted here, so callers only return, leaving no picture for that screen.
        if (scene.load(body, size, properties))
            return true;
        ++failures;
        return false;
    }

    void backdrop()
    {
        test::PrehomeScene scene(false);
        if (!load(scene,
                  QStringLiteral("DemoShell { DemoGlassPanel { anchors.centerIn: parent; width: 460; "
                                 "height: 320; radius: 26; padding: 32 } }")))
            return;
        settle(scene, QStringLiteral("backdrop"));
        grab(scene, QStringLiteral("backdrop"));
    }

    void login()
    {
        test::PrehomeScene scene(false);
        if (!load(scene, QStringLiteral("LoginView {}")))
            return;
        settle(scene, QStringLiteral("login-idle"));
        grab(scene, QStringLiteral("login-idle"));

        scene.type(scene.find(QStringLiteral("loginField")), QString::fromLatin1(seed::demoLogin));
        // A wrong password on purpose: the last picture needs the sign-in to be refused.
        scene.type(scene.find(QStringLiteral("passwordField")), QStringLiteral("errada"));
        // The fields' labels float up as they take the focus.
        settle(scene, QStringLiteral("login-typed"));
        // Set before the click, so that the sign-in request meets it. The reply is held for 3 s,
        // which leaves time to draw the busy button, and `times` limits the delay to one request.
        standin.setFault({.file = QStringLiteral("auth_service_v1.php"),
                          .endpoint = QStringLiteral("player_auth_login"),
                          .delayMs = 3000,
                          .times = 1});
        QQuickItem *button = scene.find(QStringLiteral("loginButton"));
        scene.click(button);
        // A miss is counted but does not end the walk; the pictures below are still written.
        if (!test::spinUntil([button] { return button->property("busy").toBool(); }, 5000))
            ++failures;
        settleSpinning(scene, QStringLiteral("login-busy"));
        grab(scene, QStringLiteral("login-busy"));
        // Looked up anew on each turn, since the error item is not there until the refusal
        // arrives. The 10 s limit outlasts the 3 s delay.
        if (!test::spinUntil([&] { return scene.find(QStringLiteral("loginError")) != nullptr; }, 10000))
            ++failures;
        settle(scene, QStringLiteral("login-error"));
        grab(scene, QStringLiteral("login-error"));
        // The early return above comes before the fault is set, so this is the one place that has
        // to clear it.
        standin.reset();
    }

    void registration()
    {
        test::PrehomeScene scene(false);
        if (!load(scene, QStringLiteral("RegisterView {}")))
            return;
        settle(scene, QStringLiteral("register"));
        grab(scene, QStringLiteral("register"));
    }

    void profiles(const QString &name, const char *login, const char *password)
    {
        // Declared before the scene, so it is destroyed after it and outlives the view that was
        // given its session.
        AuthController auth;
        // Signs in through the controller directly, without going through the login screen.
        test::runTask(auth.login(QString::fromLatin1(login), QString::fromLatin1(password)));
        if (!auth.session()) {
            qWarning("sign-in of %s failed: %s", login, qPrintable(auth.errorMessage()));
            ++failures;
            return;
        }
        test::PrehomeScene scene(false);
        if (!load(scene, QStringLiteral("ProfileSelectionView {}"),
                  {{QStringLiteral("session"), auth.sessionValue()}}))
            return;
        settle(scene, name);
        grab(scene, name);
    }

    void validation(const QString &step, const QString &title, const QString &message)
    {
        test::PrehomeScene scene(false);
        // `step` names the file and also picks the state: "error" gives failed = true and
        // validation-error, while "refreshingToken" gives failed = false and
        // validation-refreshingToken.
        const bool failed = step == QLatin1String("error");
        if (!load(scene, QStringLiteral("SessionValidationView {}"),
                  {{QStringLiteral("title"), title},
                   {QStringLiteral("message"), message},
                   {QStringLiteral("failed"), failed}}))
            return;
        const QString name = QStringLiteral("validation-") + step;
        // The steps still under way show a turning spinner, so they take the wait that allows for
        // one.
        if (failed)
            settle(scene, name);
        else
            settleSpinning(scene, name);
        grab(scene, name);
    }

    void all()
    {
        backdrop();
        login();
        registration();
        profiles(QStringLiteral("profiles-1"), seed::oneProfileLogin, seed::oneProfilePassword);
        profiles(QStringLiteral("profiles-5"), seed::fiveProfilesLogin, seed::fiveProfilesPassword);
        validation(QStringLiteral("restoringLocal"), QStringLiteral("Restaurando sessao"),
                   QStringLiteral("Preparando sua entrada antes de continuar."));
        validation(QStringLiteral("refreshingToken"), QStringLiteral("Validando sessao"),
                   QStringLiteral("Confirmando sua sessao com o servidor antes de continuar."));
        validation(QStringLiteral("selectingProfile"), QStringLiteral("Validando perfil"),
                   QStringLiteral("Confirmando o perfil salvo antes de abrir seu catalogo."));
        validation(QStringLiteral("error"), QStringLiteral("Sessao nao validada"),
                   QStringLiteral("O servidor demorou a validar sua sessao. Tente novamente."));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The sizes are passed explicitly to bring in the smallest window as well.
    return test::renderScreens<Renderer>(argc, argv, test::checkedWindowSizesWithSmallest);
}
