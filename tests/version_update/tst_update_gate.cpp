// The update gate, panel and optional notice in a window: what each check
// outcome lets through, the blocking page and its "Sair", the notice's 8 s
// on the fake clock and "Depois" for the run, and one download at a time.
#include "controller/version_update/VersionUpdateInstaller.h"
#include "core/AppConfig.h"
#include "model/update/VersionUpdateState.h"
#include "service/update/VersionUpdateService.h"
#include "support/FakeClock.h"
#include "support/QmlScene.h"
#include "support/ScriptedHttpPeer.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace telvora;
using telvora::test::FakeClock;
using telvora::test::QmlScene;
using telvora::test::ScriptedAnswer;
using telvora::test::ScriptedHttpPeer;

namespace {

// Builds the manifest the peers serve. The latest version is fixed at 0.9.0, so a test steers the
// decision through severity and minimum alone. The app under test reports 0.8.0: a minimum of
// 0.8.0 still supports it, while 0.9.0 makes the update critical whatever the severity says.
QByteArray manifestJson(const QString &severity, const QString &minimum, const QString &downloadUrl = {},
                        const QString &title = {}, const QString &message = {})
{
    // The digest has the length of a SHA-256 in hex, but no download in these tests is answered in
    // full, so no body has to match it.
    QJsonObject m{{"app", "telvora"},
                  {"channel", "alpha"},
                  {"latest_version", "0.9.0"},
                  {"minimum_supported_version", minimum},
                  {"severity", severity},
                  {"sha256", QString(64, QLatin1Char('a'))},
                  {"file_name", "Telvora_Setup_0.9.0.exe"}};
    // An empty argument leaves its key out of the object instead of sending an empty string, so
    // the defaults for absent keys can be tested.
    if (!downloadUrl.isEmpty())
        m.insert("download_url", downloadUrl);
    if (!title.isEmpty())
        m.insert("title", title);
    if (!message.isEmpty())
        m.insert("message", message);
    return QJsonDocument(m).toJson(QJsonDocument::Compact);
}

// Goes through JSON text and fromJson instead of setting fields, so a key left out by manifestJson
// is absent for the parser too. An empty downloadUrl gives a manifest without an address, enough
// for tests that download nothing.
VersionUpdateManifest optionalManifest(const QString &downloadUrl, const QString &title = {},
                                       const QString &message = {})
{
    return VersionUpdateManifest::fromJson(
        QJsonDocument::fromJson(manifestJson("optional", "0.8.0", downloadUrl, title, message)).object());
}

// The counter sits on the root, outside the gate, so it can be read while the gate has no child.
// Component.onCompleted runs once for each instance, so 0 means never created, 1 created once, and
// 2 would show a rebuilt child.
const char gateDocument[] = R"(
    Item {
        id: root
        property int built: 0
        VersionUpdateGate {
            objectName: "gate"
            anchors.fill: parent
            Item {
                objectName: "gateChild"
                anchors.fill: parent
                Component.onCompleted: root.built++
            }
        }
    })";

// The rectangle plays the home page. It is a child of the host, so a test can check that it stays
// visible with the notice open.
const char hostDocument[] = R"(
    VersionUpdateOptionalNoticeHost {
        Rectangle { objectName: "home"; anchors.fill: parent; color: "#2a3040" }
    })";

// A missing item counts as not shown, so !shown(...) holds both for an item that was never created
// and for a hidden one. Where the difference matters the tests check find() itself. isVisible()
// also takes hidden parents into account.
bool shown(const QQuickItem *item)
{
    return item && item->isVisible();
}

// A missing item gives an empty text, so a comparison with the expected wording fails with a
// message instead of crashing on a null pointer.
QString textOf(const QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

// addColumn and QFETCH carry the answer through Qt's meta-type system, so the type is declared to
// it here.
Q_DECLARE_METATYPE(telvora::test::ScriptedAnswer)

class UpdateGateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // init and cleanup run around each test function and, for functions with a data table, around
    // each row.
    void init();
    void cleanup();

    void gateLetsThrough_data();
    void gateLetsThrough();
    void criticalBlocksAndSairExits();
    void sairIsOffWhileDownloading();

    void noticeAfterEightSeconds_data();
    void noticeAfterEightSeconds();
    void homeLeftWithinEightSecondsShowsNothing();
    void laterHoldsForTheRun();

    void updateNowTwiceStartsOneDownload();
    void progressBar_data();
    void progressBar();
    void failureShowsTextAndAllowsRetry();

private:
    void pointUpdatesAt(const QString &base);
    bool waitInstallerIdle();

    // Codes handed to the exit handler during the current test, in order. An empty list means that
    // nobody asked to exit.
    QList<int> m_exits;
    // Serves as the user's profile for the whole run, so installers land in its Downloads folder
    // and the directory goes when the test object does.
    QTemporaryDir m_profile;
    // The configuration as it was before the test. It is empty until init fills it, and cleanup
    // dereferences it, so init has to come first.
    std::optional<AppConfig> m_savedConfig;
};

void UpdateGateTest::initTestCase()
{
    // Set before the first download, so that none reaches the real user's folder.
    qputenv("USERPROFILE", m_profile.path().toUtf8());
    VersionUpdateService::DownloadOptions options;
    // Several peers send a few bytes and then stall to keep a download open while the panel is
    // examined. The limit must outlast that, including the 8 s by which
    // updateNowTwiceStartsOneDownload moves the fake clock during a download.
    options.limits.stall = std::chrono::milliseconds(60000);
    VersionUpdateInstaller::instance().setDownloadOptions(options);
}

// Configuration, exit handler and update state are shared by the whole process, so each test
// starts by saving or resetting them.
void UpdateGateTest::init()
{
    m_exits.clear();
    m_savedConfig = AppConfig::current();
    // Records the code, so a click on "Sair" can be checked while the test process runs on.
    VersionUpdateService::setExitHandler([this](int code) { m_exits.append(code); });
    // Drops the stored result and the dismissal of the notice. Without this, laterHoldsForTheRun
    // would keep the notice away in the tests that follow it.
    VersionUpdateState::instance().reset();
}

// The order matters: the download is cancelled and has to end before its handler, configuration
// and folder are taken away from it.
void UpdateGateTest::cleanup()
{
    VersionUpdateInstaller::instance().cancel();
    // Cancelling only asks for the end; the running task finishes through the event loop.
    QVERIFY(waitInstallerIdle());
    // The lambda holds this, so it must not stay installed once the test is over.
    VersionUpdateService::setExitHandler({});
    AppConfig::setCurrent(*m_savedConfig);
    // Removes partial files and finished installers alike, so the next test's folder listing shows
    // its own files only.
    QDir(m_profile.filePath("Downloads")).removeRecursively();
}

// Changes the base address in a copy of the current configuration and puts the copy in force,
// leaving the other settings alone. The gate tests call it before loading the scene, because the
// check is already under way when the load returns.
void UpdateGateTest::pointUpdatesAt(const QString &base)
{
    AppConfig config = AppConfig::current();
    config.updateBaseUrl = base;
    AppConfig::setCurrent(config);
}

// Gives the installer up to 5 s to stop and returns false if it is still running then.
bool UpdateGateTest::waitInstallerIdle()
{
    return test::spinUntil([] { return !VersionUpdateInstaller::instance().isRunning(); }, 5000);
}

void UpdateGateTest::gateLetsThrough_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("childBuilt");
    QTest::addColumn<QString>("stored"); // the decision kept for the run
    QTest::newRow("none") << ScriptedAnswer::json(200, manifestJson("none", "0.8.0")) << true << "none";
    // The minimum equals the running 0.8.0, which is therefore still supported, and the severity
    // decides.
    QTest::newRow("optional") << ScriptedAnswer::json(200, manifestJson("optional", "0.8.0")) << true
                              << "optional";
    // A check that fails opens the gate: an unreachable server must not lock the user out.
    QTest::newRow("unavailable") << ScriptedAnswer::http(404, "x") << true << "unavailable";
    // The severity says optional, but the minimum of 0.9.0 lies above the running 0.8.0, and that
    // alone makes the update critical.
    QTest::newRow("critical") << ScriptedAnswer::json(200, manifestJson("optional", "0.9.0")) << false
                              << "critical";
}

void UpdateGateTest::gateLetsThrough()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, childBuilt);
    QFETCH(QString, stored);
    ScriptedHttpPeer peer;
    ScriptedAnswer delayed;
    // The answer comes a little later, so the waiting card can be seen.
    for (const auto &step : answer.steps()) {
        // The list is empty on the first pass only, so the 300 ms wait is added once, ahead of the
        // first step.
        if (delayed.steps().isEmpty())
            delayed.wait(300);
        // Writes and closes are the two kinds carried over. A row whose answer uses another kind
        // of step needs a branch here, or that step is dropped.
        if (step.kind == ScriptedAnswer::Step::Kind::Write)
            delayed.write(step.bytes);
        else if (step.kind == ScriptedAnswer::Step::Kind::Close)
            delayed.close();
    }
    peer.enqueue(delayed);
    pointUpdatesAt(peer.baseUrl());

    QmlScene scene;
    QVERIFY(scene.load(QString::fromLatin1(gateDocument), QSize(1280, 720)));
    QQuickItem *card = scene.find(u"versionUpdateCheckingCard");
    QVERIFY(shown(card));
    QCOMPARE(textOf(scene.find(u"versionUpdateCheckingTitle")), QStringLiteral("Verificando versao"));
    QCOMPARE(textOf(scene.find(u"versionUpdateCheckingMessage")),
             QStringLiteral("Confirmando se este app pode continuar."));
    QVERIFY(shown(scene.find(u"versionUpdateCheckingSpinner")));
    // Not created while checking.
    QCOMPARE(scene.root()->property("built").toInt(), 0);
    // The child must not exist at all, which is stronger than being hidden: a hidden page would
    // already have run its start-up code.
    QVERIFY(!scene.find(u"gateChild"));

    // Waits for the stored decision first, so a wrong decision is reported as such and not as a
    // missing child or panel.
    QVERIFY(test::spinUntil([] { return VersionUpdateState::instance().result().has_value(); }, 5000));
    // Indexed by the enum's number, so the order has to follow VersionUpdateDecision. A value
    // inserted in the enum has to be inserted here too.
    const QString names[] = {"none", "optional", "critical", "unavailable"};
    QCOMPARE(names[int(VersionUpdateState::instance().result()->decision)], stored);
    if (childBuilt) {
        // The child may be created a little after the result is stored, hence the retrying
        // comparison.
        QTRY_COMPARE(scene.root()->property("built").toInt(), 1);
        QVERIFY(shown(scene.find(u"gateChild")));
        QVERIFY(!shown(card));
        QVERIFY(!scene.find(u"versionUpdatePanel"));
    } else {
        QTRY_VERIFY(shown(scene.find(u"versionUpdatePanel")));
        // Nothing announces that a child will not be created, so a late one gets 100 ms to appear
        // before the counter is read.
        QTest::qWait(100);
        QCOMPARE(scene.root()->property("built").toInt(), 0);
    }
}

void UpdateGateTest::criticalBlocksAndSairExits()
{
    ScriptedHttpPeer peer;
    // The manifest brings a title of its own, which the panel checked below must not use.
    peer.enqueue(ScriptedAnswer::json(200, manifestJson("critical", "0.9.0", {}, "Telvora 0.9.0")));
    pointUpdatesAt(peer.baseUrl());
    QmlScene scene;
    QVERIFY(scene.load(QString::fromLatin1(gateDocument), QSize(1280, 720)));
    QTRY_VERIFY(shown(scene.find(u"versionUpdatePanel")));

    // The page under the panel: the update icon, the blocking texts.
    QCOMPARE(textOf(scene.find(u"versionUpdateCheckingTitle")), QStringLiteral("Atualizacao obrigatoria"));
    QCOMPARE(textOf(scene.find(u"versionUpdateCheckingMessage")),
             QStringLiteral("Atualize o Telvora para continuar."));
    QVERIFY(shown(scene.find(u"versionUpdateCheckingIcon")));
    // Icon and spinner share the page: the icon takes over once the check has ended in a critical
    // update.
    QVERIFY(!shown(scene.find(u"versionUpdateCheckingSpinner")));
    // The panel: its own title whatever the manifest's, the two buttons only.
    QCOMPARE(textOf(scene.find(u"versionUpdatePanelTitle")), QStringLiteral("Atualizacao obrigatoria"));
    // The left side is the running version with its channel, the right side the manifest's latest.
    // Raising the app's version changes this text, and the versions in the manifests have to move
    // with it.
    QCOMPARE(textOf(scene.find(u"versionUpdatePanelVersions")), QStringLiteral("0.8.0 alpha -> 0.9.0"));
    QCOMPARE(textOf(scene.find(u"versionUpdateDownloadButton")), QStringLiteral("Atualizar agora"));
    QCOMPARE(textOf(scene.find(u"versionUpdateQuitButton")), QStringLiteral("Sair"));
    QVERIFY(shown(scene.find(u"versionUpdateQuitButton")));
    QVERIFY(!shown(scene.find(u"versionUpdateLaterButton")));
    QCOMPARE(scene.root()->property("built").toInt(), 0);

    scene.click(scene.find(u"versionUpdateQuitButton"));
    // Comparing the whole list also catches a second exit, which would give two entries.
    QCOMPARE(m_exits, QList<int>{0});
}

// Follows "Sair" through a whole download: on before it, off during it, on again after the
// failure. The same item is used throughout, so the test sees its state change and not a new
// button.
void UpdateGateTest::sairIsOffWhileDownloading()
{
    // The download stops a third of the way, then the server drops it.
    ScriptedHttpPeer downloads;
    const QByteArray manifest = manifestJson("critical", "0.9.0", downloads.url("/Setup.exe"));
    // The manifest has a peer of its own, so request counts on the other one concern the installer
    // alone.
    ScriptedHttpPeer manifests;
    manifests.enqueue(ScriptedAnswer::json(200, manifest));
    pointUpdatesAt(manifests.baseUrl());
    // The head promises 100000 bytes and 30000 come. The 1500 ms pause is the time in which the
    // checks on the running download must fit; the close then makes it fail.
    downloads.enqueue(ScriptedAnswer()
                          .write(ScriptedAnswer::head(200, {}, 100000) + QByteArray(30000, 'x'))
                          .wait(1500)
                          .close());

    QmlScene scene;
    QVERIFY(scene.load(QString::fromLatin1(gateDocument), QSize(1280, 720)));
    QTRY_VERIFY(shown(scene.find(u"versionUpdatePanel")));
    QQuickItem *quit = scene.find(u"versionUpdateQuitButton");
    QVERIFY(quit->isEnabled());
    scene.click(scene.find(u"versionUpdateDownloadButton"));
    QVERIFY(downloads.waitForRequests(1));
    QTRY_VERIFY(shown(scene.find(u"versionUpdateProgress")));
    QCOMPARE(textOf(scene.find(u"versionUpdateProgressText")),
             QStringLiteral("Baixando e validando instalador..."));
    QVERIFY(!scene.find(u"versionUpdateDownloadButton")->isEnabled());
    QVERIFY2(!quit->isEnabled(), "Sair is off like \"Atualizar agora\" while the download runs");
    const QDir installers(m_profile.filePath("Downloads/Telvora 2.0 Updates"));
    // The partial file on disk shows that the download is really writing when "Sair" is clicked.
    QTRY_VERIFY(installers.exists("Telvora_Setup_0.9.0.exe.part"));
    scene.click(quit);
    QVERIFY(m_exits.isEmpty());

    // The failed download gives both buttons back, its partial file gone;
    // "Sair" then ends the program.
    QTRY_VERIFY_WITH_TIMEOUT(shown(scene.find(u"versionUpdateError")), 10000);
    // The error text may show before the task has fully ended, so the folder is listed once the
    // installer is idle.
    QVERIFY(waitInstallerIdle());
    QCOMPARE(installers.entryList(QDir::Files), QStringList());
    QVERIFY(quit->isEnabled());
    scene.click(quit);
    QCOMPARE(m_exits, QList<int>{0});
}

void UpdateGateTest::noticeAfterEightSeconds_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownMessage");
    QTest::newRow("manifest texts") << "Telvora 0.9.0"
                                    << "Novidades."
                                    << "Telvora 0.9.0"
                                    << "Novidades.";
    // Empty texts become absent keys in manifestJson, and the panel then falls back to its own
    // wording.
    QTest::newRow("defaults") << ""
                              << ""
                              << "Atualizacao disponivel"
                              << "Uma nova versao do Telvora esta disponivel.";
}

void UpdateGateTest::noticeAfterEightSeconds()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownMessage);
    // Created before the scene, so that the host's 8 s timer starts on the fake clock.
    FakeClock clock;
    // Puts the result straight into the shared state, so no server and no gate are needed: the
    // host reads what an earlier check would have left.
    VersionUpdateState::instance().store(
        VersionUpdateResult::with(VersionUpdateDecision::optional, optionalManifest({}, title, message)));
    QmlScene scene;
    QVERIFY(scene.load(QString::fromLatin1(hostDocument), QSize(1280, 720)));
    // 7999 ms and then 1 ms more pin the wait to exactly 8000 ms; a notice that came early or late
    // would fail one of the two checks.
    clock.advance(7999);
    QVERIFY(!scene.find(u"versionUpdatePanel"));
    clock.advance(1);
    QQuickItem *panel = scene.find(u"versionUpdatePanel");
    QVERIFY(shown(panel));
    QCOMPARE(textOf(scene.find(u"versionUpdatePanelTitle")), shownTitle);
    QCOMPARE(textOf(scene.find(u"versionUpdatePanelMessage")), shownMessage);
    QVERIFY(shown(scene.find(u"versionUpdateLaterButton")));
    QCOMPARE(textOf(scene.find(u"versionUpdateLaterButton")), QStringLiteral("Depois"));
    QVERIFY(!shown(scene.find(u"versionUpdateQuitButton")));
    QVERIFY(shown(scene.find(u"home"))); // the home runs on underneath

    scene.click(scene.find(u"versionUpdateLaterButton"));
    QTRY_VERIFY(!scene.find(u"versionUpdatePanel"));
    // The dismissal is kept in the shared state and not in the panel, which is already gone here.
    QVERIFY(VersionUpdateState::instance().optionalNoticeDismissed());
}

void UpdateGateTest::homeLeftWithinEightSecondsShowsNothing()
{
    FakeClock clock;
    VersionUpdateState::instance().store(
        VersionUpdateResult::with(VersionUpdateDecision::optional, optionalManifest({})));
    {
        QmlScene first;
        QVERIFY(first.load(QString::fromLatin1(hostDocument), QSize(800, 600)));
        clock.advance(5000);
        QVERIFY(!first.find(u"versionUpdatePanel"));
    } // the home is left: its host and timer go with it
    // deleteLater() takes effect when its event is handled, so those events are delivered now and
    // the timer count below sees the home fully gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(clock.activeTimers(), 0);
    // The left home's notice was due 3 s from here. Moving 10 s lets any timer left behind fire
    // before the next home is loaded.
    clock.advance(10000);

    // A later home has its own 8 s.
    QmlScene later;
    QVERIFY(later.load(QString::fromLatin1(hostDocument), QSize(800, 600)));
    // The new home starts at 15000 ms on the clock and is due at 23000, so this step stops at
    // 22999.
    clock.advance(7999);
    QVERIFY(!later.find(u"versionUpdatePanel"));
    clock.advance(1);
    QVERIFY(shown(later.find(u"versionUpdatePanel")));
}

void UpdateGateTest::laterHoldsForTheRun()
{
    FakeClock clock;
    const VersionUpdateResult optional = VersionUpdateResult::with(VersionUpdateDecision::optional,
                                                                   optionalManifest({}));
    VersionUpdateState::instance().store(optional);
    {
        QmlScene home;
        QVERIFY(home.load(QString::fromLatin1(hostDocument), QSize(800, 600)));
        clock.advance(8000);
        QVERIFY(shown(home.find(u"versionUpdatePanel")));
        home.click(home.find(u"versionUpdateLaterButton"));
        QTRY_VERIFY(!home.find(u"versionUpdatePanel"));
    } // signed out: the home goes
    // Signed in again: a new home in a new host. The check does not run
    // again in this run; had it stored another optional result, the
    // dismissal would hold too.
    VersionUpdateState::instance().store(optional);
    QmlScene again;
    QVERIFY(again.load(QString::fromLatin1(hostDocument), QSize(800, 600)));
    // More than seven times the 8 s wait, so a notice that was merely postponed would have shown.
    clock.advance(60000);
    QVERIFY(!again.find(u"versionUpdatePanel"));
}

void UpdateGateTest::updateNowTwiceStartsOneDownload()
{
    FakeClock clock;
    ScriptedHttpPeer downloads;
    // A fallback answers any number of requests, so a wrongly started second download would be
    // served and counted. Each answer sends 100 of 100000 bytes and then hangs, which keeps the
    // first download running to the end of the test.
    downloads.setFallback(
        ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 100000) + QByteArray(100, 'x')).stall());
    VersionUpdateState::instance().store(VersionUpdateResult::with(
        VersionUpdateDecision::optional, optionalManifest(downloads.url("/Setup.exe"))));
    QmlScene first;
    QVERIFY(first.load(QString::fromLatin1(hostDocument), QSize(1280, 720)));
    clock.advance(8000);
    QQuickItem *button = first.find(u"versionUpdateDownloadButton");
    QVERIFY(shown(button));
    // Twice in a row, before the first has gone out: the panel's own guard.
    QObject *controller = first.find(u"versionUpdatePanel")->property("controller").value<QObject *>();
    // Calls the controller directly, because the button is disabled after the first start and a
    // second click could not show whether the method itself refuses.
    QVERIFY(QMetaObject::invokeMethod(controller, "downloadAndInstall"));
    QVERIFY(QMetaObject::invokeMethod(controller, "downloadAndInstall"));
    first.click(button); // disabled by now
    QVERIFY(downloads.waitForRequests(1));
    // A second panel (another home) follows the running download instead of
    // starting its own.
    QmlScene second;
    QVERIFY(second.load(QString::fromLatin1(hostDocument), QSize(1280, 720)));
    clock.advance(8000);
    QVERIFY(shown(second.find(u"versionUpdateProgress")));
    QVERIFY(!second.find(u"versionUpdateDownloadButton")->isEnabled());
    QObject *other = second.find(u"versionUpdatePanel")->property("controller").value<QObject *>();
    QVERIFY(QMetaObject::invokeMethod(other, "downloadAndInstall"));
    // Gives a stray second request real time to arrive before the counts are taken.
    QTest::qWait(200);
    QCOMPARE(downloads.requests().size(), 1);
    // Also rules out a connection that was opened but sent no request.
    QCOMPARE(downloads.connectionCount(), 1);
}

void UpdateGateTest::progressBar_data()
{
    QTest::addColumn<bool>("withLength");
    QTest::newRow("with length") << true;
    QTest::newRow("without length") << false;
}

void UpdateGateTest::progressBar()
{
    QFETCH(bool, withLength);
    FakeClock clock;
    ScriptedHttpPeer downloads;
    // With a length, 10000 of 40000 bytes make the bar a quarter full. A chunked answer brings the
    // same bytes without a total, so no share can be computed.
    if (withLength)
        downloads.enqueue(
            ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 40000) + QByteArray(10000, 'x')).stall());
    else
        downloads.enqueue(ScriptedAnswer()
                              .write(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}})
                                     + ScriptedAnswer::chunk(QByteArray(10000, 'x')))
                              .stall());
    VersionUpdateState::instance().store(VersionUpdateResult::with(
        VersionUpdateDecision::optional, optionalManifest(downloads.url("/Setup.exe"))));
    QmlScene scene;
    QVERIFY(scene.load(QString::fromLatin1(hostDocument), QSize(1280, 720)));
    clock.advance(8000);
    scene.click(scene.find(u"versionUpdateDownloadButton"));
    QVERIFY(downloads.waitForRequests(1));
    // Both answers hang after 10000 bytes, so from here the progress stands still and the bar can
    // be measured.
    QVERIFY(test::spinUntil([] { return VersionUpdateInstaller::instance().received() == 10000; }, 5000));
    QQuickItem *fill = scene.find(u"versionUpdateProgressFill");
    QQuickItem *running = scene.find(u"versionUpdateProgressRunning");
    QQuickItem *bar = scene.find(u"versionUpdateProgress");
    QTRY_COMPARE(shown(fill), withLength);
    QCOMPARE(shown(running), !withLength);
    // The width may follow the count with a delay, hence the retry. Rounding absorbs fractions of
    // a pixel: a bar 400 wide needs a fill of 100.
    if (withLength)
        QTRY_COMPARE(qRound(fill->width()), qRound(bar->width() * 0.25));
}

void UpdateGateTest::failureShowsTextAndAllowsRetry()
{
    FakeClock clock;
    ScriptedHttpPeer downloads;
    downloads.enqueue(ScriptedAnswer::http(404, "nao"));
    // The retry gets a head and no body, so it stays under way while the panel is checked.
    downloads.enqueue(ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 1000)).stall());
    VersionUpdateState::instance().store(VersionUpdateResult::with(
        VersionUpdateDecision::optional, optionalManifest(downloads.url("/Setup.exe"))));
    QmlScene scene;
    QVERIFY(scene.load(QString::fromLatin1(hostDocument), QSize(1280, 720)));
    clock.advance(8000);
    scene.click(scene.find(u"versionUpdateDownloadButton"));
    QVERIFY(downloads.waitForRequests(1));
    QTRY_COMPARE(textOf(scene.find(u"versionUpdateError")),
                 QStringLiteral("Download indisponivel. HTTP 404."));
    QVERIFY(shown(scene.find(u"versionUpdateError")));
    QVERIFY(!shown(scene.find(u"versionUpdateProgress")));
    QVERIFY(scene.find(u"versionUpdateDownloadButton")->isEnabled());
    QVERIFY(scene.find(u"versionUpdateLaterButton")->isEnabled());
    QVERIFY(m_exits.isEmpty());
    // "Atualizar agora" again downloads anew, and the error goes.
    scene.click(scene.find(u"versionUpdateDownloadButton"));
    // The count runs from the peer's start, so the retry is request number two.
    QVERIFY(downloads.waitForRequests(2));
    QTRY_VERIFY(!shown(scene.find(u"versionUpdateError")));
    QVERIFY(shown(scene.find(u"versionUpdateProgress")));
}

// The tests load QML scenes, so they need the GUI application this macro creates.
QTEST_MAIN(UpdateGateTest)
#include "tst_update_gate.moc"
