// Renders the onboarding's two steps in their states to PNG files, at the
// two window sizes the program is checked at, with the stand-in as server
// and its playlist server as the user's list.
//
//     onboarding_screens <output folder>

#include "support/ScreenRenderer.h"

#include "controller/gate/AuthController.h"
#include "controller/onboarding/OnboardingFlowController.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QTest>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

// Draws the pictures for one window size. Steps report trouble through fail() and the run goes on,
// so the failure count can grow by more than one for a single picture.
struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    // Warns and counts but does not stop anything; a caller that cannot go on has to return by
    // itself.
    void fail(const QString &what)
    {
        qWarning("%s", qPrintable(what));
        ++failures;
    }
    // Set spinning for a view with an endless animation: it never comes to rest, so the wait is
    // for its pictures and two frames instead. A view that does not settle is counted as a failure
    // but still saved, which leaves a picture to look at.
    void grab(test::PrehomeScene &scene, const QString &name, bool spinning = false)
    {
        const bool settled = spinning ? scene.waitForPictures() && scene.waitForFrame() && scene.waitForFrame()
                                      : scene.waitUntilSettled();
        if (!settled)
            fail(name + QStringLiteral(" did not settle"));
        if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, size)))
            ++failures;
    }
    // Runs the login to its end and returns the session, which outlives the controller made here.
    // On failure it is empty and already counted, so callers just return.
    std::optional<AuthSessionModel> signIn(const char *login, const char *password)
    {
        AuthController auth;
        test::runTask(auth.login(QString::fromLatin1(login), QString::fromLatin1(password)));
        if (!auth.session())
            fail(QStringLiteral("sign-in of %1 failed").arg(QString::fromLatin1(login)));
        return auth.session();
    }
    // A flow of `login`'s session, at the playlist step or at the profiles.
    bool open(test::PrehomeScene &scene, const AuthSessionModel &session, bool atList)
    {
        if (scene.load(QStringLiteral("OnboardingFlowView {}"), size,
                       {{QStringLiteral("session"), QVariant::fromValue(session)},
                        {QStringLiteral("startAtList"), atList}}))
            return true;
        // Counted here, so callers leave without a second report.
        fail(QStringLiteral("the flow did not load"));
        return false;
    }
    // Finds the controller inside the loaded view, so it may be called only after open() has
    // succeeded.
    OnboardingFlowController *flow(test::PrehomeScene &scene) const
    {
        return scene.root()->findChild<OnboardingFlowController *>();
    }

    // Draws the flow at its profiles step; the account signed in decides how many profiles there
    // are to show.
    void profiles(const QString &name, const char *login, const char *password)
    {
        const auto session = signIn(login, password);
        test::PrehomeScene scene(false);
        if (!session || !open(scene, *session, false))
            return;
        grab(scene, name);
    }

    // Draws the playlist step after a link has been checked. A null link means no check at all,
    // for the idle picture; an empty but non-null string would still be probed.
    void probed(const QString &name, const QString &link)
    {
        const auto session = signIn(seed::pendingLogin, seed::pendingPassword);
        test::PrehomeScene scene(false);
        if (!session || !open(scene, *session, true))
            return;
        OnboardingFlowController *f = flow(scene);
        // The flow first loads the account's last import. Waiting for that keeps its result from
        // arriving in the middle of the probe or the picture.
        if (!test::spinUntil([f] { return !f->importer()->busy(); }))
            fail(name + QStringLiteral(": the last import did not load"));
        if (link.isNull()) {
            grab(scene, name);
            return;
        }
        f->setLinkText(link);
        f->probeList();
        // A refused link is a verdict too, so the bad-link shots end this wait as the good ones
        // do. After 30 seconds without one the failure is counted and the view is drawn anyway.
        if (!test::spinUntil([f] { return f->hasProbeResult(); }, 30000))
            fail(name + QStringLiteral(": no verdict"));
        grab(scene, name);
    }

    // Catches the check while it is still under way. The link is a slow one and nothing here waits
    // for a verdict; grab() is told the view is spinning, since waiting for it to settle could
    // outlast the state.
    void probing()
    {
        const auto session = signIn(seed::pendingLogin, seed::pendingPassword);
        test::PrehomeScene scene(false);
        if (!session || !open(scene, *session, true))
            return;
        OnboardingFlowController *f = flow(scene);
        test::spinUntil([f] { return !f->importer()->busy(); });
        scene.type(scene.find(QStringLiteral("playlistLinkField")),
                   standin.baseUrl() + QStringLiteral("/lista/lenta.m3u?atraso_ms=6000"));
        f->probeList();
        grab(scene, QStringLiteral("onboarding-list-probing"), true);
    }

    // Signs in as `login`, imports `link` as its first import and waits for
    // the job to end; then opens the flow at the playlist step.
    void importing(const QString &name, const QString &link, bool waitForEnd)
    {
        // The account is always the pending one, and the flow is opened before the import, which
        // then runs inside that same view.
        const auto session = signIn(seed::pendingLogin, seed::pendingPassword);
        test::PrehomeScene scene(false);
        if (!session || !open(scene, *session, true))
            return;
        OnboardingFlowController *f = flow(scene);
        test::spinUntil([f] { return !f->importer()->busy(); });
        f->setLinkText(link);
        f->probeList();
        // Importing needs a verdict that allows it, so the probe comes first. Without one there is
        // no job to draw, and the function returns.
        if (!test::spinUntil([f] { return f->hasProbeResult(); }, 30000) || !f->canImport()) {
            fail(name + QStringLiteral(": the link cannot be imported"));
            return;
        }
        f->importList();
        // Waits for the job to exist, not to end, so that the first picture has the job's card.
        if (!test::spinUntil([f] { return f->importer()->hasJob(); }, 15000))
            fail(name + QStringLiteral(": no job"));
        grab(scene, name);
        if (!waitForEnd)
            return;
        if (!test::spinUntil([f] { return !f->running(); }, 60000))
            fail(name + QStringLiteral(": the job did not end"));
        // This name is fixed, whatever name was passed in, so a second call with waitForEnd would
        // write to the same file.
        grab(scene, QStringLiteral("onboarding-list-finished"));
    }

    // The account whose first import failed, back at the playlist step: the
    // job's card, the retry box and the job's link in the field.
    void failed()
    {
        const auto session = signIn(seed::recoveryLogin, seed::recoveryPassword);
        test::PrehomeScene scene(false);
        if (!session || !open(scene, *session, true))
            return;
        OnboardingFlowController *f = flow(scene);
        // Waits for the failed state itself, because the job is loaded after the view opens and an
        // earlier picture could lack its card.
        if (!test::spinUntil([f] { return f->jobState() == QLatin1String("failed"); }, 15000))
            fail(QStringLiteral("onboarding-list-failed: no failed job"));
        grab(scene, QStringLiteral("onboarding-list-failed"));
    }

    // The order matters: the probes and importing() share the pending account, and importing()
    // leaves a job on it. Run earlier, it could put that job into the probe pictures.
    void all()
    {
        profiles(QStringLiteral("onboarding-profiles-empty"), seed::guestLogin, seed::guestPassword);
        profiles(QStringLiteral("onboarding-profiles-3"), seed::demoLogin, seed::demoPassword);
        profiles(QStringLiteral("onboarding-profiles-limit"), seed::fiveProfilesLogin, seed::fiveProfilesPassword);

        const QString base = standin.baseUrl();
        probed(QStringLiteral("onboarding-list-idle"), QString());
        probing();
        probed(QStringLiteral("onboarding-list-m3u"), base + QStringLiteral("/lista/boa.m3u"));
        // %40 and %2B are an encoded @ and +. They stay encoded because a bare + in a query can be
        // read as a space.
        probed(QStringLiteral("onboarding-list-panel"),
               base + QStringLiteral("/painel/get.php?username=cliente&password=s3nh%40%2B1&type=m3u_plus"));
        probed(QStringLiteral("onboarding-list-panel-expired"),
               base + QStringLiteral("/painel/get.php?username=vencido&password=vencido123&type=m3u_plus"));
        probed(QStringLiteral("onboarding-list-not-m3u"), base + QStringLiteral("/lista/sem-extinf.m3u"));
        probed(QStringLiteral("onboarding-list-unavailable"), base + QStringLiteral("/lista/proibida.m3u"));
        probed(QStringLiteral("onboarding-list-not-utf8"), base + QStringLiteral("/lista/nao-utf8.m3u"));
        probed(QStringLiteral("onboarding-list-invalid"), QStringLiteral("servidor/lista.m3u"));
        probed(QStringLiteral("onboarding-list-unsupported"), QStringLiteral("ftp://servidor/lista.m3u"));
        // Passing true gives two pictures from one import: the job just after it appears, and the
        // finished one.
        importing(QStringLiteral("onboarding-list-importing"), base + QStringLiteral("/lista/boa.m3u"), true);
        // Uses an account of its own, so the import above does not affect it.
        failed();
    }
};

} // namespace

int main(int argc, char **argv)
{
    return test::renderScreens<Renderer>(argc, argv);
}
