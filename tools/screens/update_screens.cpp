// Renders the self-update's screens to PNG files at 1280x720 and 1920x1080:
// the waiting card, the blocking page with its panel (idle, downloading with
// and without a known length, failed) and the optional panel over a home.
// Not a test.
//
//     update_screens [output folder]
#include "support/HomeScene.h"
#include "support/ScreenRenderer.h"

#include "controller/version_update/VersionUpdateInstaller.h"
#include "controller/version_update/VersionUpdateNoticeHostController.h"
#include "model/update/VersionUpdateState.h"
#include "service/update/VersionUpdateService.h"
#include "support/ScriptedHttpPeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace telvora;
using telvora::test::ScriptedAnswer;
using telvora::test::ScriptedHttpPeer;
namespace seed = telvora::test::standin_seed;

namespace {

// Every scene shares this manifest and varies only the minimum version and the download address.
// The severity stays "optional" even for the blocking page, so there the minimum of 0.9.0, equal
// to the latest version, is what sets it apart from the 0.8.0 of the optional notice. The digest
// is 64 fixed characters, unrelated to the scripted bodies; none of them arrives as a complete
// installer.
QByteArray manifestJson(const QString &minimum, const QString &downloadUrl)
{
    return QJsonDocument(QJsonObject{
                             {"app", "telvora"},
                             {"channel", "alpha"},
                             {"latest_version", "0.9.0"},
                             {"minimum_supported_version", minimum},
                             {"severity", "optional"},
                             {"title", "Telvora 0.9.0 disponivel"},
                             {"message",
                              "Novidades: busca mais rapida, legendas por episodio e correcoes no "
                              "player."},
                             {"download_url", downloadUrl},
                             {"sha256", QString(64, QLatin1Char('a'))},
                             {"file_name", "Telvora_Setup_0.9.0.exe"},
                         })
        .toJson(QJsonDocument::Compact);
}

// The gate wraps an empty Item, so these pictures need no session and no home behind the page.
const char gateDocument[] = R"(
    VersionUpdateGate {
        Item { anchors.fill: parent }
    })";

// Draws the whole set at one size. The scenes share process-wide state (AppConfig, the installer,
// the stored update result), so they run one after another, and a new scene has to set what it
// depends on before it loads its QML.
struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    // Counts the failure and lets the run go on with the next screen. It returns void, so callers
    // can leave early with `return fail(...)`.
    void fail(const char *what, const QString &name)
    {
        qWarning("%s: %s", qPrintable(name), what);
        ++failures;
    }
    void grab(QQuickWindow *window, const QString &name)
    {
        // Two frames, so that a change made while the first was being prepared still reaches the
        // picture.
        test::waitForFrame(window);
        test::waitForFrame(window);
        if (!test::saveWindowPicture(window, test::screenFileName(folder, name, size)))
            ++failures;
    }
    // Copies the current configuration so that the other settings survive. Call it before the
    // scene loads, or the check may go to the previous address.
    void pointUpdatesAt(const QString &base)
    {
        AppConfig config = AppConfig::current();
        config.updateBaseUrl = base;
        AppConfig::setCurrent(config);
    }
    // The installer is a singleton that outlives the scene, so a stalled transfer would carry over
    // into the next one. Cancelling may take effect only once events run, hence the wait of up to
    // 5 s.
    void endDownload()
    {
        VersionUpdateInstaller::instance().cancel();
        test::spinUntil([] { return !VersionUpdateInstaller::instance().isRunning(); }, 5000);
    }

    void checking()
    {
        ScriptedHttpPeer peer;
        // A peer that never answers keeps the check pending, which holds the waiting card on
        // screen.
        peer.enqueue(ScriptedAnswer::silent());
        pointUpdatesAt(peer.baseUrl());
        test::PrehomeScene scene(false);
        if (!scene.load(QString::fromLatin1(gateDocument), size) || !peer.waitForRequests(1))
            return fail("did not load", QStringLiteral("update-checking"));
        grab(scene.window(), QStringLiteral("update-checking"));
    }

    // The blocking page; `download` scripts the installer's answer (none:
    // the panel idle).
    void critical(const QString &name, const std::optional<ScriptedAnswer> &download, qint64 waitForBytes)
    {
        // Declared before the manifest peer because the manifest has to contain this peer's
        // address. Both outlive the scene, since locals are destroyed in reverse order.
        ScriptedHttpPeer downloads;
        if (download)
            downloads.enqueue(*download);
        ScriptedHttpPeer manifests;
        manifests.enqueue(ScriptedAnswer::json(200, manifestJson("0.9.0", downloads.url("/Setup.exe"))));
        pointUpdatesAt(manifests.baseUrl());
        test::PrehomeScene scene(false);
        if (!scene.load(QString::fromLatin1(gateDocument), size))
            return fail("did not load", name);
        QQuickItem *button = nullptr;
        // The panel appears only after the manifest has been fetched, so the button is looked up
        // repeatedly; on success the lambda has left it non-null.
        if (!test::spinUntil([&] { return (button = scene.find("versionUpdateDownloadButton")) != nullptr; },
                             5000))
            return fail("no panel", name);
        if (download) {
            // The button needs a rendered frame first, so that the click lands on its final
            // position.
            test::waitForFrame(scene.window());
            scene.click(button);
            // A positive waitForBytes waits for a running download, zero for the error text. With
            // 40000, the wait ends once the installer has counted all the bytes sent before the
            // stall.
            const bool reached = waitForBytes > 0
                ? test::spinUntil(
                    [&] { return VersionUpdateInstaller::instance().received() >= waitForBytes; }, 5000)
                : test::spinUntil([&] { return scene.find("versionUpdateError") != nullptr; }, 5000);
            if (!reached)
                return fail("the download did not reach its state", name);
        }
        // The running bar's segment well inside its track.
        if (waitForBytes > 0)
            QTest::qWait(700);
        // The pointer away from the buttons.
        QTest::mouseMove(scene.window(), QPoint(4, 4));
        grab(scene.window(), name);
        endDownload();
    }

    void optionalOverHome()
    {
        const QString name = QStringLiteral("update-optional-over-home");
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        if (!session)
            return fail("no session", name);
        // No peer is needed here: the manifest is parsed directly, and its address is never
        // requested because nothing clicks the button.
        VersionUpdateManifest manifest = VersionUpdateManifest::fromJson(
            QJsonDocument::fromJson(manifestJson("0.8.0", "https://updates.example.com/a.exe")).object());
        // Stored before the scene loads, so the result is already there when the notice host is
        // created.
        VersionUpdateState::instance().store(
            VersionUpdateResult::with(VersionUpdateDecision::optional, manifest));
        test::PrehomeScene scene(false);
        const bool loaded = scene.load(QStringLiteral(R"(
            Item {
                id: r
                required property var session
                Navigator { id: nav }
                NavigatorHost { anchors.fill: parent; navigator: nav; focus: true }
                Component {
                    id: first
                    VersionUpdateOptionalNoticeHost {
                        HomeView { anchors.fill: parent; session: r.session }
                    }
                }
                Component.onCompleted: nav.push(first)
            })"),
                                       size, {{QStringLiteral("session"), QVariant::fromValue(*session)}});
        if (!loaded)
            return fail("did not load", name);
        QTest::mouseMove(scene.window(), QPoint(4, size.height() - 4));
        // The notice's own 8 s, on the program's clock.
        if (!test::spinUntil([&] { return scene.find("versionUpdatePanel") != nullptr; },
                             VersionUpdateNoticeHostController::noticeDelayMs + 5000))
            return fail("the notice did not show", name);
        // Pictures first, then quiet: a picture arriving late would repaint the home after it had
        // seemed settled.
        test::waitForPictures(scene.root());
        test::waitForQuiet(scene.window(), 250, 10000);
        grab(scene.window(), name);
        // Clears the shared result so that the notice doesn't leak into a scene rendered later in
        // this process.
        VersionUpdateState::instance().reset();
    }

    void all()
    {
        // An empty handler keeps an exit requested by the update service from ending the run
        // before the remaining screens are drawn.
        VersionUpdateService::setExitHandler([](int) {});
        checking();
        critical(QStringLiteral("update-critical"), std::nullopt, 0);
        // The header promises 100000 bytes and 40000 arrive before the stall, so the bar rests at
        // 40%.
        critical(
            QStringLiteral("update-critical-downloading"),
            ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 100000) + QByteArray(40000, 'x')).stall(),
            40000);
        // Chunked encoding carries no total length. The closing chunk is never sent, so the
        // download stays running after 20000 bytes.
        critical(QStringLiteral("update-critical-downloading-unknown-length"),
                 ScriptedAnswer()
                     .write(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}})
                            + ScriptedAnswer::chunk(QByteArray(20000, 'x')))
                     .stall(),
                 20000);
        critical(QStringLiteral("update-critical-failed"), ScriptedAnswer::http(404, "nao"), 0);
        optionalOverHome();
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Installers "downloaded" here stay out of the user's own folder.
    QTemporaryDir profile;
    // Set before renderScreens starts, so that paths derived from the user's home on Windows
    // resolve inside the temporary folder, which is deleted when main returns.
    qputenv("USERPROFILE", profile.path().toUtf8());
    return test::renderScreens<Renderer>(argc, argv);
}
