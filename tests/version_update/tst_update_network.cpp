// The manifest check and the installer download against scripted peers on
// loopback: every outcome the server can produce ends in the check's result
// or the download's failure text, within the (shortened) limits, and a
// failed download never leaves a file under the installer's name.
#include "core/AppConfig.h"
#include "model/update/VersionUpdateModels.h"
#include "service/update/VersionUpdateService.h"
#include "support/ClockProbe.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"
#include "support/TaskRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace telvora;
using telvora::test::ClockProbe;
using telvora::test::FakeClock;
using telvora::test::ScriptedAnswer;
using telvora::test::ScriptedHttpPeer;

// Lets the data tables below carry a scripted answer through Qt's meta-type system. It has to
// stand outside the unnamed namespace, since the macro specialises a Qt template.
Q_DECLARE_METATYPE(telvora::test::ScriptedAnswer)

namespace {

// Handed to each check in place of the program's own release, so the expected decisions do not
// change when the program's version does.
const AppRelease release{QStringLiteral("telvora"), QStringLiteral("0.8.0"), QStringLiteral("alpha"),
                         QString()};

// Short limits, so that each time-out case ends in well under a second.
ManifestLimits shortManifestLimits()
{
    // Starts from the defaults and shortens three limits, so a limit added later keeps its default
    // here.
    ManifestLimits l;
    l.connect = std::chrono::milliseconds(400);
    l.head = std::chrono::milliseconds(300);
    // Twice the head's limit: a silent server ends at 300 ms by the head's limit, and a body that
    // keeps trickling ends at 600 ms by this one.
    l.whole = std::chrono::milliseconds(600);
    return l;
}

DownloadLimits shortDownloadLimits()
{
    DownloadLimits l;
    l.connect = std::chrono::milliseconds(400);
    l.head = std::chrono::milliseconds(300);
    // The cancellation test has to cancel sooner than this, or the stall would be reported
    // instead.
    l.stall = std::chrono::milliseconds(300);
    // 262144 bytes: above the 48 KiB of the largest good download on these limits, below the 300
    // KiB and 320 KiB that two failure rows announce or send.
    l.maxBytes = 256 * 1024;
    return l;
}

// Newer than the release above, whose version equals the minimum, so the severity decides and the
// result is optional. The title lets a test see that the manifest really came through.
const QByteArray optionalManifest = R"({"app": "telvora", "channel": "alpha", "latest_version": "0.9.0",
    "minimum_supported_version": "0.8.0", "severity": "optional", "title": "Nova"})";

const QString installerFolderName = QStringLiteral("Telvora 2.0 Updates");
// The leading dot hides the file on Unix, so a listing needs QDir::Hidden to include it. It is
// expected after a successful download and must be absent after a failed one.
const QString writtenRecord = QStringLiteral(".telvora-installers");

// A check's result with the time it took, so a test can tell an immediate refusal from one that
// waited for a limit.
struct CheckOutcome {
    VersionUpdateResult result;
    qint64 ms = 0;
};

// Runs one check to its end against the given base. The base stays in the shared configuration
// afterwards, which does no harm here because each test that checks sets its own first.
CheckOutcome runCheck(const QString &base)
{
    AppConfig config = AppConfig::current();
    config.updateBaseUrl = base;
    AppConfig::setCurrent(config);
    QElapsedTimer t;
    t.start();
    CheckOutcome out;
    // The 5 s are a guard against a check that hangs; the limits passed in end it far sooner.
    out.result = test::runTask(VersionUpdateService::check(shortManifestLimits(), release), 5000);
    out.ms = t.elapsed();
    return out;
}

// Fills the buffer with a repeating pattern: 3, 10, 17 and so on up to 255 at index 36, then 6 at
// index 37. Any 256 bytes in a row are all different, so a piece that is lost, doubled or moved
// shows in a comparison, which a single repeated byte would not reveal.
QByteArray installerBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xFF);
    return b;
}

// Lower-case hex, 64 characters, the form in which a manifest carries the digest.
QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// How one download ended: either file or failure is set, and the other stays empty.
struct DownloadRun {
    QString file;
    QString failure;
    // One entry for each progress call, in order: bytes received so far and the total, which is
    // empty when the server announced no length.
    QList<QPair<qint64, std::optional<qint64>>> progress;
};

// Runs one download to its end on the short limits and turns its exception into text, so a test
// compares a string whether the download succeeds or fails. Without a cancellation object the
// download cannot be cancelled from outside.
DownloadRun runDownload(const VersionUpdateManifest &manifest,
                        std::shared_ptr<DownloadCancellation> cancellation = {})
{
    DownloadRun run;
    VersionUpdateService::DownloadOptions options;
    options.limits = shortDownloadLimits();
    options.cancellation = cancellation;
    // The callback writes into the local run, so the download has to end within this function;
    // runTask waits for that.
    const VersionUpdateService::ProgressAction progress = [&run](qint64 received,
                                                                 std::optional<qint64> total) {
        run.progress.append({received, total});
    };
    try {
        run.file = test::runTask(VersionUpdateService::downloadInstaller(manifest, progress, options), 5000);
    } catch (const VersionUpdateException &e) {
        run.failure = e.message();
    }
    return run;
}

// A task under way on a fake clock, awaited by the test at its own pace.
template<typename T>
struct Running {
    // Set last by runInto. Once it is true, either value or failure is final.
    bool done = false;
    std::optional<T> value;
    QString failure;
};

// Awaits the task and leaves its outcome in shared state. A QCoro task starts at once and goes on
// when its handle is dropped, so callers may ignore the returned task. The coroutine holds its own
// shared pointer, so the state outlives a test that returns early on a failed check.
template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Running<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const VersionUpdateException &e) {
        out->failure = e.message();
    }
    // Stands after the try block, so success and a reported failure both reach it.
    out->done = true;
}

// Creates the missing folders and replaces what the file held. Returns false if the file cannot be
// opened or takes fewer bytes than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file reads as empty. The tests compare with content that is not empty, so a
// missing file fails them.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Covers the service without a window: first the check, then the download, then starting the
// installer. Each test that needs a server scripts its own peer, so answers and request counts do
// not mix.
class UpdateNetworkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void checkRequest();
    void checkOutcomes_data();
    void checkOutcomes();
    void drippedManifestEndsAtTheWholeCheck();
    void stalePartialsAreRemovedAtTheNextCheck();
    void checkRedirects_data();
    void checkRedirects();
    void refusedBaseIsNeverFetched_data();
    void refusedBaseIsNeverFetched();

    void downloadWithLength();
    void downloadWithoutLength();
    void downloadFailures_data();
    void downloadFailures();
    void refusedBeforeFetching_data();
    void refusedBeforeFetching();
    void secondDownloadOverwrites();
    void cancelledDownloadLeavesNothing();
    void blankProfileUsesWorkingFolder();
    void filesTheProgramDidNotWriteAreLeftAlone();
    void dotFileNameLandsInTheProgramsFolder();
    void downloadKeepsAMinimumRate_data();
    void downloadKeepsAMinimumRate();

    void startsInstallerThenExits();
    void unstartableInstallerKeepsRunning();

private:
    QString installerFolder() const;
    QStringList downloadsListing() const;
    VersionUpdateManifest manifestFor(const QString &address, const QByteArray &bytes) const;

    // The user's profile for the tests. Two of them point USERPROFILE elsewhere and put this path
    // back before they check anything.
    QTemporaryDir m_profile;
};

void UpdateNetworkTest::initTestCase()
{
    QVERIFY(m_profile.isValid());
    // Set before the first check, because a check already touches the installer folder by removing
    // partial files.
    qputenv("USERPROFILE", m_profile.path().toUtf8());
}

// Runs before each test and each data row, so a listing starts empty and files seeded by a test
// are there on purpose.
void UpdateNetworkTest::init()
{
    QDir(m_profile.filePath(QStringLiteral("Downloads"))).removeRecursively();
}

// Only composes the path and creates nothing, so a test can still find the folder missing.
QString UpdateNetworkTest::installerFolder() const
{
    return QDir(m_profile.filePath(QStringLiteral("Downloads"))).filePath(installerFolderName);
}

// What the program's folder holds; nothing is ever written beside it.
QStringList UpdateNetworkTest::downloadsListing() const
{
    const QDir downloads(m_profile.filePath(QStringLiteral("Downloads")));
    // The returned text equals no listing a test expects, so the comparison fails and prints the
    // reason. Folders are not counted, as the program's own folder stands here.
    if (!downloads.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        return {QStringLiteral("<a file beside the program's folder>")};
    // A missing folder lists as empty, so an empty result means that no file was left, whether or
    // not the folder was created. Names come sorted, with the record ahead of the installer.
    return QDir(installerFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Fills the three fields a download works from. The digest is that of the bytes passed in, not of
// what the peer serves, so passing other bytes is how a test provokes a mismatch.
VersionUpdateManifest UpdateNetworkTest::manifestFor(const QString &address, const QByteArray &bytes) const
{
    VersionUpdateManifest m;
    m.downloadUrl = address;
    m.sha256 = digestOf(bytes);
    m.fileName = QStringLiteral("Telvora_Setup_0.9.0.exe");
    return m;
}

void UpdateNetworkTest::checkRequest()
{
    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::json(200, optionalManifest));
    // One good check looked at from both sides: the decision and title that came back, and the
    // request that went out.
    const CheckOutcome out = runCheck(peer.baseUrl());
    QCOMPARE(out.result.decision, VersionUpdateDecision::optional);
    QCOMPARE(out.result.manifest->title, QStringLiteral("Nova"));
    QCOMPARE(peer.requests().size(), 1);
    const auto &request = peer.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    // The path is appended to the configured base, which is the peer's address alone.
    QCOMPARE(request.target, QByteArray("/telvora_updates/update.json"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QVERIFY(!request.hasHeader("cookie"));
    // The client is closed at the end: the connection does not stay open.
    QVERIFY(test::spinUntil([&peer] { return peer.openConnections() == 0; }, 3000));
}

void UpdateNetworkTest::checkOutcomes_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("decision");
    QTest::addColumn<QString>("reason"); // empty: any text, not checked

    QTest::newRow("good, optional") << ScriptedAnswer::json(200, optionalManifest) << "optional"
                                    << "";
    // The answer carries no versions and still gives none, not unavailable: a manifest for another
    // channel is set aside before its versions are needed.
    QTest::newRow("good, another channel")
        << ScriptedAnswer::json(200, R"({"app": "telvora", "channel": "beta"})") << "none"
        << "";
    // Success is not tied to status 200.
    QTest::newRow("201 counts as success") << ScriptedAnswer::json(201, optionalManifest) << "optional"
                                           << "";
    QTest::newRow("404") << ScriptedAnswer::http(404, "nao") << "unavailable"
                         << "Manifest indisponivel. HTTP 404.";
    // The body would be a good manifest, but the status decides.
    QTest::newRow("500 with a manifest body") << ScriptedAnswer::json(500, optionalManifest) << "unavailable"
                                              << "Manifest indisponivel. HTTP 500.";
    // The reason column is empty here, so the row asks for some message without fixing its
    // wording.
    QTest::newRow("empty body") << ScriptedAnswer::json(200, "") << "unavailable"
                                << "";
    QTest::newRow("array") << ScriptedAnswer::json(200, "[1, 2]") << "unavailable"
                           << "Manifest invalido.";
    QTest::newRow("string") << ScriptedAnswer::json(200, "\"x\"") << "unavailable"
                            << "Manifest invalido.";
    QTest::newRow("not JSON") << ScriptedAnswer::json(200, "{\"app\": ") << "unavailable"
                              << "";
    // The bytes FF and FE occur in no valid UTF-8 text. They have a message of their own, apart
    // from the one for JSON of the wrong shape.
    QTest::newRow("bad UTF-8") << ScriptedAnswer::json(200, "{\"app\": \"telvora\", \"title\": \"\xff\xfe\"}")
                               << "unavailable"
                               << "Manifest com texto UTF-8 invalido.";
    // The app and the channel match, so the version is read, and a number where a string belongs
    // makes the manifest unusable.
    QTest::newRow("value of the wrong type")
        << ScriptedAnswer::json(200, R"({"app": "telvora", "channel": "alpha", "latest_version": 9})")
        << "unavailable"
        << "";
    QTest::newRow("bad version") << ScriptedAnswer::json(200, R"({"app": "telvora", "channel": "alpha",
        "latest_version": "nove", "minimum_supported_version": "0.1.0"})")
                                 << "unavailable"
                                 << "Versao invalida no manifest.";
    // The connection is accepted but no answer comes, so the 300 ms limit on the head ends the
    // check.
    QTest::newRow("no head at all") << ScriptedAnswer::silent() << "unavailable"
                                    << "";
    // The head came in time and promises 400 bytes, of which 6 arrive. The head's limit no longer
    // applies, and the limit on the whole check has to end it.
    QTest::newRow("head, then stall")
        << ScriptedAnswer()
               .write(ScriptedAnswer::head(200, {{"Content-Type", "application/json"}}, 400) + "{\"app\"")
               .stall()
        << "unavailable"
        << "";
    // Forty pauses of 50 ms make 2000 ms, well past the 600 ms for the whole check, while no
    // single pause is long. The body stays at 40 bytes, so the size limit plays no part.
    QTest::newRow("slow trickle within the idle limit, past the deadline")
        <<
        [] {
            ScriptedAnswer a;
            a.write(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}}));
            for (int i = 0; i < 40; ++i)
                a.wait(50).write(ScriptedAnswer::chunk(" "));
            return a;
        }()
        << "unavailable"
        << "O manifest nao chegou a tempo.";
    // 66560 bytes against the 65536 allowed. No body follows, so the announced length alone must
    // be enough for the refusal.
    QTest::newRow("announced larger than 64 KiB")
        << ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 65 * 1024)).stall() << "unavailable"
        << "Manifest maior que o permitido.";
    // Chunks announce no total, so the bytes have to be counted as they come: 80 chunks of 1024
    // make 81920, past 65536 at the 65th chunk.
    QTest::newRow("endless body") <<
        [] {
            ScriptedAnswer a;
            a.write(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}}));
            for (int i = 0; i < 80; ++i)
                a.write(ScriptedAnswer::chunk(QByteArray(1024, ' ')));
            return a.stall();
        }() << "unavailable"
                                  << "Manifest maior que o permitido.";
    QTest::newRow("closed without answer") << ScriptedAnswer::closeAfterRequest() << "unavailable"
                                           << "";
}

// Serves the row's answer to one check and compares decision, message and duration, then waits for
// the connection to close.
void UpdateNetworkTest::checkOutcomes()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QString, decision);
    QFETCH(QString, reason);
    ScriptedHttpPeer peer;
    peer.enqueue(answer);
    const CheckOutcome out = runCheck(peer.baseUrl());
    // Indexed by the enum's number, so the order has to follow VersionUpdateDecision.
    const QString names[] = {"none", "optional", "critical", "unavailable"};
    QCOMPARE(names[int(out.result.decision)], decision);
    // An unavailable result brings a message and no manifest, so nothing half read can be acted
    // upon.
    if (decision == QLatin1String("unavailable")) {
        QVERIFY(!out.result.manifest);
        QVERIFY(out.result.message && !out.result.message->isEmpty());
    }
    if (!reason.isEmpty())
        QCOMPARE(out.result.message.value_or(QString()), reason);
    // Never longer than the whole check's deadline, and a little slack.
    QVERIFY2(out.ms < 1500, qPrintable(QString::number(out.ms)));
    // In the stalled rows the peer does not close by itself, so this shows that the client drops
    // the connection after a failure too.
    QVERIFY(test::spinUntil([&peer] { return peer.openConnections() == 0; }, 3000));
}

void UpdateNetworkTest::checkRedirects_data()
{
    QTest::addColumn<QString>("location"); // "<peer>" is the peer's own base
    QTest::addColumn<QString>("decision");
    // Requests the peer should have seen: 2 when the redirect was followed, 1 when it was refused.
    QTest::addColumn<int>("requests");
    QTest::newRow("to loopback, followed") << "<peer>/elsewhere.json"
                                           << "optional" << 2;
    QTest::newRow("to http elsewhere, refused") << "http://updates.example.com/update.json"
                                                << "unavailable" << 1;
    QTest::newRow("to a file, refused") << "file:///etc/passwd"
                                        << "unavailable" << 1;
    QTest::newRow("to data, refused") << "data:application/json,%7B%7D"
                                      << "unavailable" << 1;
}

void UpdateNetworkTest::checkRedirects()
{
    QFETCH(QString, location);
    QFETCH(QString, decision);
    QFETCH(int, requests);
    ScriptedHttpPeer peer;
    // The peer's address is known only once it runs, so the table holds a marker that is replaced
    // here.
    const QByteArray target = location.replace(QLatin1String("<peer>"), peer.baseUrl()).toUtf8();
    peer.enqueue(ScriptedAnswer::http(302, {}, {{"Location", target}}));
    // Served if the redirect is followed. The refused rows leave it unused, and the request count
    // shows it.
    peer.enqueue(ScriptedAnswer::json(200, optionalManifest));
    const CheckOutcome out = runCheck(peer.baseUrl());
    QCOMPARE(out.result.decision == VersionUpdateDecision::optional ? QStringLiteral("optional")
                                                                    : QStringLiteral("unavailable"),
             decision);
    // Leaves time for a request that should not come before the count is taken.
    QTest::qWait(50);
    QCOMPARE(peer.requests().size(), requests);
}

void UpdateNetworkTest::refusedBaseIsNeverFetched_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("http, not loopback") << "http://10.255.255.1:9";
    QTest::newRow("file") << "file:///tmp";
    QTest::newRow("data") << "data:application/json,";
    QTest::newRow("qrc") << "qrc:";
}

void UpdateNetworkTest::refusedBaseIsNeverFetched()
{
    QFETCH(QString, base);
    const CheckOutcome out = runCheck(base);
    // Each base has to be refused by its address alone, with the same message for all of them.
    QCOMPARE(out.result.decision, VersionUpdateDecision::unavailable);
    QCOMPARE(out.result.message.value_or(QString()), QStringLiteral("Endereco do manifest nao permitido."));
    // Refused before any connection attempt: nothing to wait for.
    QVERIFY2(out.ms < 100, qPrintable(QString::number(out.ms)));
}

// A manifest that trickles in never passes the pause limit; the whole
// check's deadline still ends it, counted from the request.
void UpdateNetworkTest::drippedManifestEndsAtTheWholeCheck()
{
    // The clock has to be in place before the check starts, so that the check's timers run on it.
    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    // One blank every 1000 ms, thirty times. Blanks are legal before a JSON value, so nothing is
    // wrong with the content yet and only time can end the check.
    peer.enqueue(ScriptedAnswer::drip(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}}),
                                      ScriptedAnswer::chunk(" "), 1000, 30));
    AppConfig config = AppConfig::current();
    config.updateBaseUrl = peer.baseUrl();
    AppConfig::setCurrent(config);
    // The default limits, not the short ones: the clock is fake, so long limits cost no real time.
    const ManifestLimits limits;
    const int wholeMs = int(limits.whole.count());
    auto run = std::make_shared<Running<VersionUpdateResult>>();
    runInto(VersionUpdateService::check(limits, release), run);
    // The body's pause limit is the whole check's, started at the request and again at the head.
    QVERIFY(probe.waitForStarts(wholeMs, 2));
    // Moves the clock in steps of one drip and lets each piece arrive before the next step.
    // Jumping at once would look like one long pause and would trigger the pause limit instead.
    QVERIFY(test::advanceThroughDrip(clock, probe, wholeMs - 1, 1000, wholeMs));
    QVERIFY(!run->done);
    // The last millisecond of the whole check's limit; until then the check must still be running.
    clock.advance(1);
    QVERIFY(test::spinUntil([&run] { return run->done; }, 5000));
    QCOMPARE(int(run->value->decision), int(VersionUpdateDecision::unavailable));
    QCOMPARE(run->value->message, std::optional<QString>(QStringLiteral("O manifest nao chegou a tempo.")));
    QVERIFY(test::spinUntil([&peer] { return peer.openConnections() == 0; }, 3000));
}

// Seeds two partial files of different versions, a finished installer and a partial file outside
// the program's folder. The check must remove the first two and leave the others.
void UpdateNetworkTest::stalePartialsAreRemovedAtTheNextCheck()
{
    const QDir folder(installerFolder());
    QVERIFY(writeFile(folder.filePath(QStringLiteral("Telvora_Setup_0.9.0.exe.part")), "half"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("Telvora_Setup_0.8.5.exe.part")), "older half"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("Telvora_Setup_0.8.5.exe")), "whole"));
    QVERIFY(writeFile(m_profile.filePath(QStringLiteral("Downloads/notes.part")), "not the program's"));
    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::json(200, optionalManifest));
    const CheckOutcome out = runCheck(peer.baseUrl());
    QCOMPARE(int(out.result.decision), int(VersionUpdateDecision::optional));
    // The newer partial file goes as well, although it bears the name of the version on offer: a
    // download starts afresh and does not resume.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"Telvora_Setup_0.8.5.exe"});
    QCOMPARE(readFile(m_profile.filePath(QStringLiteral("Downloads/notes.part"))),
             QByteArray("not the program's"));
}

void UpdateNetworkTest::downloadWithLength()
{
    ScriptedHttpPeer peer;
    const QByteArray bytes = installerBytes(48 * 1024);
    // 49152 bytes in two parts, 16000 and 33152, with a pause between them, so that progress is
    // reported at least twice.
    peer.enqueue(
        ScriptedAnswer()
            .write(ScriptedAnswer::head(200, {{"Connection", "close"}}, bytes.size()) + bytes.left(16000))
            .wait(30)
            .write(bytes.mid(16000))
            .close());
    const DownloadRun run = runDownload(manifestFor(peer.url(QStringLiteral("/Setup.exe")), bytes));
    QCOMPARE(run.failure, QString());
    const QString expected = QDir(installerFolder()).filePath(QStringLiteral("Telvora_Setup_0.9.0.exe"));
    QCOMPARE(run.file, expected);
    QFile f(run.file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    // The partial file is gone after a success: the folder holds the record and the installer
    // under its final name.
    QCOMPARE(downloadsListing(), (QStringList{writtenRecord, "Telvora_Setup_0.9.0.exe"}));
    QVERIFY(run.progress.size() >= 2);
    // Each step must repeat the same total and exceed the one before, so the bar cannot run
    // backwards or report the same count twice.
    for (qsizetype i = 0; i < run.progress.size(); ++i) {
        QCOMPARE(run.progress[i].second, std::optional<qint64>(bytes.size()));
        if (i > 0)
            QVERIFY(run.progress[i].first > run.progress[i - 1].first);
    }
    QCOMPARE(run.progress.last().first, qint64(bytes.size()));
}

void UpdateNetworkTest::downloadWithoutLength()
{
    ScriptedHttpPeer peer;
    const QByteArray bytes = installerBytes(20000);
    // 5000 and 15000 bytes as chunks, then the closing chunk, which marks the body as complete.
    peer.enqueue(
        ScriptedAnswer()
            .write(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}, {"Connection", "close"}}))
            .write(ScriptedAnswer::chunk(bytes.left(5000)))
            .wait(30)
            .write(ScriptedAnswer::chunk(bytes.mid(5000)) + ScriptedAnswer::lastChunk())
            .close());
    const DownloadRun run = runDownload(manifestFor(peer.url(QStringLiteral("/Setup.exe")), bytes));
    QCOMPARE(run.failure, QString());
    QVERIFY(!run.progress.isEmpty());
    for (const auto &step : run.progress)
        QVERIFY(!step.second); // no total: the bar runs without a value
    // Without a total, the last step still has to count the whole body.
    QCOMPARE(run.progress.last().first, qint64(bytes.size()));
}

void UpdateNetworkTest::downloadFailures_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("digest");  // "<ok>": the digest of the bytes sent in full
    QTest::addColumn<QString>("failure"); // alternatives separated by "|"

    // The same bytes from which downloadFailures makes its manifest, so in the "<ok>" rows the
    // digest would match a complete body.
    const QByteArray bytes = installerBytes(10000);
    QTest::newRow("404") << ScriptedAnswer::http(404, "nao ha") << "<ok>"
                         << "Download indisponivel. HTTP 404.";
    QTest::newRow("503") << ScriptedAnswer::http(503, "") << "<ok>"
                         << "Download indisponivel. HTTP 503.";
    // 10000 bytes are announced and the connection closes after 4000, so the missing rest is
    // noticed by the length, before any digest is compared.
    QTest::newRow("cut short")
        << ScriptedAnswer().write(ScriptedAnswer::head(200, {}, bytes.size()) + bytes.left(4000)).close()
        << "<ok>"
        << "O download foi interrompido antes do fim. Tente novamente.";
    // Qt may take a chunked body closed before its last chunk for a whole
    // one; the digest then refuses it.
    QTest::newRow("chunked, cut short")
        << ScriptedAnswer()
               .write(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}})
                      + ScriptedAnswer::chunk(bytes.left(4000)))
               .close()
        << "<ok>"
        << "O download foi interrompido antes do fim. Tente novamente.|"
           "O arquivo baixado nao passou na validacao de integridade.";
    // The same 4000 bytes as in the row cut short, but the connection stays open, so the 300 ms
    // stall limit ends it with a different message.
    QTest::newRow("stalled")
        << ScriptedAnswer().write(ScriptedAnswer::head(200, {}, bytes.size()) + bytes.left(4000)).stall()
        << "<ok>"
        << "O download parou de receber dados. Tente novamente.";
    QTest::newRow("no head") << ScriptedAnswer::silent() << "<ok>"
                             << "O servidor de download demorou a responder. Tente novamente.";
    QTest::newRow("closed at once") << ScriptedAnswer::closeAfterRequest() << "<ok>"
                                    << "Sem conexao com o servidor de download.";
    // 64 hex digits, so the digest passes the check of its form, and the mismatch shows only after
    // the whole body has arrived.
    QTest::newRow("wrong digest") << ScriptedAnswer::http(200, bytes)
                                  << "1111111111111111111111111111111111111111111111111111111111111111"
                                  << "O arquivo baixado nao passou na validacao de integridade.";
    // 300 KiB against a cap of 256 KiB, with no body sent: the announced length is enough.
    QTest::newRow("announced over the cap")
        << ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 300 * 1024)).stall() << "<ok>"
        << "O instalador excede o tamanho permitido.";
    // Forty chunks of 8 KiB make 320 KiB. Thirty-two of them reach the cap exactly, and the 33rd
    // goes over it.
    QTest::newRow("over the cap without announcing it") <<
        [] {
            ScriptedAnswer a;
            a.write(ScriptedAnswer::head(200, {{"Transfer-Encoding", "chunked"}}));
            for (int i = 0; i < 40; ++i)
                a.write(ScriptedAnswer::chunk(QByteArray(8 * 1024, 'x')));
            return a.stall();
        }() << "<ok>"
                                                        << "O instalador excede o tamanho permitido.";
    // The first address is allowed and the redirect's target is not, so the rule has to hold for
    // each hop and not just for the manifest's address.
    QTest::newRow("redirect to http elsewhere")
        << ScriptedAnswer::http(302, {}, {{"Location", "http://downloads.example.com/Setup.exe"}}) << "<ok>"
        << "Endereco de download nao permitido.";
}

void UpdateNetworkTest::downloadFailures()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QString, digest);
    QFETCH(QString, failure);
    ScriptedHttpPeer peer;
    // Qt asks once more on a new connection when one closes before any answer.
    peer.setFallback(answer);
    VersionUpdateManifest manifest = manifestFor(peer.url(QStringLiteral("/Setup.exe")),
                                                 installerBytes(10000));
    // "<ok>" keeps the digest that manifestFor computed; any other value replaces it.
    if (digest != QLatin1String("<ok>"))
        manifest.sha256 = digest;
    QElapsedTimer t;
    t.start();
    const DownloadRun run = runDownload(manifest);
    // Alternatives are separated by "|".
    QVERIFY2(failure.split(QLatin1Char('|')).contains(run.failure), qPrintable(run.failure));
    // Covers every row's limits with room to spare, so a failure that waited for some longer
    // time-out would be caught.
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    // Neither the partial file nor anything under the installer's name.
    QCOMPARE(downloadsListing(), QStringList());
    // The stalled answers stay open on the peer's side, so the client has to be the one that
    // closes.
    QVERIFY(test::spinUntil([&peer] { return peer.openConnections() == 0; }, 3000));
}

void UpdateNetworkTest::refusedBeforeFetching_data()
{
    QTest::addColumn<QString>("address"); // "<peer>" is the peer's base
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("failure");
    // The digest of the body the peer would serve, so a row fails for the reason it names and not
    // for a mismatch.
    const QString ok = digestOf("x");
    QTest::newRow("no address") << "" << ok << "URL de download nao informada.";
    QTest::newRow("blank address") << "   " << ok << "URL de download nao informada.";
    QTest::newRow("no digest") << "<peer>/Setup.exe"
                               << ""
                               << "Hash SHA-256 nao informado.";
    QTest::newRow("blank digest") << "<peer>/Setup.exe"
                                  << "   "
                                  << "Hash SHA-256 nao informado.";
    // One character short of the 64 a SHA-256 has in hex.
    QTest::newRow("digest too short") << "<peer>/Setup.exe" << ok.left(63) << "Hash SHA-256 invalido.";
    // The right length, but "g" is not a hex digit, so counting characters is not enough.
    QTest::newRow("digest not hex") << "<peer>/Setup.exe" << QString(64, QLatin1Char('g'))
                                    << "Hash SHA-256 invalido.";
    QTest::newRow("http elsewhere") << "http://downloads.example.com/Setup.exe" << ok
                                    << "Endereco de download nao permitido.";
    QTest::newRow("file") << "file:///bin/sh" << ok << "Endereco de download nao permitido.";
    QTest::newRow("data") << "data:application/octet-stream;base64,TVqQAA==" << ok
                          << "Endereco de download nao permitido.";
    QTest::newRow("qrc") << "qrc:/Telvora/app/Main.qml" << ok << "Endereco de download nao permitido.";
}

void UpdateNetworkTest::refusedBeforeFetching()
{
    QFETCH(QString, address);
    QFETCH(QString, digest);
    QFETCH(QString, failure);
    ScriptedHttpPeer peer;
    // Would answer any request with a body that fits the digest, so an address or digest let
    // through by mistake would show up as a success.
    peer.setFallback(ScriptedAnswer::http(200, "x"));
    VersionUpdateManifest manifest;
    // Empty means the field stays unset, as if the manifest lacked it; blanks are passed on as
    // they are, and both must give the same message.
    if (!address.isEmpty())
        manifest.downloadUrl = address.replace(QLatin1String("<peer>"), peer.baseUrl());
    if (!digest.isEmpty())
        manifest.sha256 = digest;
    const DownloadRun run = runDownload(manifest);
    QCOMPARE(run.failure, failure);
    QTest::qWait(50);
    // Counts connections, not requests: the refusal has to come before the server is contacted at
    // all.
    QCOMPARE(peer.connectionCount(), 0);
    QCOMPARE(downloadsListing(), QStringList());
}

void UpdateNetworkTest::secondDownloadOverwrites()
{
    ScriptedHttpPeer peer;
    const QByteArray first = installerBytes(3000);
    // Shorter than the first file, so writing over it without truncating would leave 2000 old
    // bytes at the end.
    const QByteArray second = QByteArray(1000, 'z');
    peer.enqueue(ScriptedAnswer::http(200, first));
    peer.enqueue(ScriptedAnswer::http(200, second));
    // Both manifests name the same file, so the second download meets the first one's installer
    // and has to be allowed to replace it.
    QCOMPARE(runDownload(manifestFor(peer.url(QStringLiteral("/a")), first)).failure, QString());
    const DownloadRun run = runDownload(manifestFor(peer.url(QStringLiteral("/a")), second));
    QCOMPARE(run.failure, QString());
    QFile f(run.file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), second);
    QCOMPARE(downloadsListing(), (QStringList{writtenRecord, "Telvora_Setup_0.9.0.exe"}));

    // A failing third leaves the verified second as it was.
    peer.enqueue(ScriptedAnswer::http(200, first));
    // Expects the second file's digest while the peer serves the first file again, so the download
    // completes and then fails its digest.
    VersionUpdateManifest wrong = manifestFor(peer.url(QStringLiteral("/a")), second);
    QCOMPARE(runDownload(wrong).failure,
             QStringLiteral("O arquivo baixado nao passou na validacao de integridade."));
    f.seek(0);
    QCOMPARE(f.readAll(), second);
}

void UpdateNetworkTest::cancelledDownloadLeavesNothing()
{
    ScriptedHttpPeer peer;
    // 2000 of 100000 bytes and then silence, so the download is still open when the cancellation
    // comes.
    peer.enqueue(
        ScriptedAnswer().write(ScriptedAnswer::head(200, {}, 100000) + QByteArray(2000, 'a')).stall());
    auto cancellation = std::make_shared<DownloadCancellation>();
    // Cancels 100 ms after the request has arrived: late enough for the transfer to be under way,
    // and before the 300 ms stall limit would end it with another message. The lambdas share
    // ownership of the cancellation object.
    connect(&peer, &ScriptedHttpPeer::requestReceived, this,
            [cancellation] { QTimer::singleShot(100, [cancellation] { cancellation->cancel(); }); });
    const DownloadRun run = runDownload(manifestFor(peer.url(QStringLiteral("/a")), "x"), cancellation);
    QCOMPARE(run.failure, QStringLiteral("Download cancelado."));
    QCOMPARE(downloadsListing(), QStringList());
}

void UpdateNetworkTest::blankProfileUsesWorkingFolder()
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    // A single blank is a value that is set but useless, and it has to count as no profile.
    qputenv("USERPROFILE", " ");
    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::http(200, "abc"));
    const DownloadRun run = runDownload(manifestFor(peer.url(QStringLiteral("/a")), "abc"));
    // Profile and working folder are put back before the checks, because a failing QCOMPARE leaves
    // the function at once and later tests would run with the wrong folders.
    qputenv("USERPROFILE", m_profile.path().toUtf8());
    QDir::setCurrent(previous);
    QCOMPARE(run.failure, QString());
    // The program's folder stands directly in the working folder, without a Downloads folder in
    // between.
    QCOMPARE(QFileInfo(run.file).absolutePath(),
             QDir(QFileInfo(work.path()).absoluteFilePath()).filePath(installerFolderName));
}

void UpdateNetworkTest::filesTheProgramDidNotWriteAreLeftAlone()
{
    const QByteArray bytes = installerBytes(3000);
    // One under the installer's name in the download folder itself, and one
    // in the program's folder that the program did not write.
    const QString beside = m_profile.filePath(QStringLiteral("Downloads/Telvora_Setup_0.9.0.exe"));
    const QString inside = QDir(installerFolder()).filePath(QStringLiteral("Telvora_Setup_0.9.0.exe"));
    // Two files under the installer's name, one beside the program's folder and one inside it. The
    // one inside blocks the download, while the one beside it does not matter and must keep its
    // content throughout.
    QVERIFY(writeFile(beside, "the user's own file"));
    QVERIFY(writeFile(inside, "another program's file"));
    ScriptedHttpPeer peer;
    peer.setFallback(ScriptedAnswer::http(200, bytes));
    const DownloadRun run = runDownload(manifestFor(peer.url(QStringLiteral("/a")), bytes));
    QCOMPARE(run.failure, QStringLiteral("Nao foi possivel gravar o instalador na pasta de downloads."));
    QCOMPARE(readFile(inside), QByteArray("another program's file"));
    QCOMPARE(readFile(beside), QByteArray("the user's own file"));
    // The conflict is found before anything is fetched, so no connection is made for an installer
    // that could not be stored.
    QCOMPARE(peer.connectionCount(), 0);
    QCOMPARE(QDir(installerFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Telvora_Setup_0.9.0.exe"});

    // Once that file is gone the program writes its own, and may replace it later.
    QVERIFY(QFile::remove(inside));
    // The first of these two downloads writes a new file and the second finds that file in place.
    // The second succeeds where the foreign file was refused, so the program can tell its own
    // files apart.
    QCOMPARE(runDownload(manifestFor(peer.url(QStringLiteral("/a")), bytes)).failure, QString());
    QCOMPARE(runDownload(manifestFor(peer.url(QStringLiteral("/a")), bytes)).failure, QString());
    QCOMPARE(readFile(inside), bytes);
    QCOMPARE(readFile(beside), QByteArray("the user's own file"));
}

// With no profile the download folder is the working folder, often the home
// folder; a manifest naming a dot file there writes the installer under the
// plain name in the program's folder and leaves the dot file alone.
void UpdateNetworkTest::dotFileNameLandsInTheProgramsFolder()
{
    QTemporaryDir home;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(home.path()));
    // Removes the variable altogether, the other way to have no profile besides the blank one
    // tested above.
    qunsetenv("USERPROFILE");
    const QString dotFile = QDir(home.path()).filePath(QStringLiteral(".bashrc"));
    // The content is compared at the end, so appending to the file would be noticed as well as
    // replacing it.
    QVERIFY(writeFile(dotFile, "alias ls='ls -F'\n"));
    const QByteArray bytes = "echo hostile\n";
    ScriptedHttpPeer peer;
    peer.enqueue(ScriptedAnswer::http(200, bytes));
    VersionUpdateManifest manifest = manifestFor(peer.url(QStringLiteral("/a")), bytes);
    manifest.fileName = QStringLiteral(".bashrc");
    const DownloadRun run = runDownload(manifest);
    qputenv("USERPROFILE", m_profile.path().toUtf8());
    QDir::setCurrent(previous);
    QCOMPARE(run.failure, QString());
    // The manifest's name is dropped in favour of the plain Telvora_Setup.exe, inside the
    // program's folder.
    QCOMPARE(run.file,
             QDir(QDir(QFileInfo(home.path()).absoluteFilePath()).filePath(installerFolderName))
                 .filePath(QStringLiteral("Telvora_Setup.exe")));
    QCOMPARE(readFile(dotFile), QByteArray("alias ls='ls -F'\n"));
    // Lists files and not folders, so the program's new folder does not count and the dot file has
    // to be the only entry.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".bashrc"});
}

void UpdateNetworkTest::downloadKeepsAMinimumRate_data()
{
    QTest::addColumn<int>("bytesPerSecond"); // dripped a second apart
    QTest::addColumn<int>("seconds");        // the whole installer
    QTest::addColumn<QString>("failure");
    // 512 bytes a second bring about 15 KiB in the first 30 s window, where 30 KiB are required.
    // The data never pauses longer than a second, so the stall limit cannot be what ends it.
    QTest::newRow("below the rate") << 512 << 60 << "O download esta lento demais. Tente novamente.";
    // Longer than a window, and past the stall limit, but never slower than allowed.
    QTest::newRow("at twice the rate, over several windows") << 2048 << 75 << "";
}

// Small figures for a fake clock: at least 1 KiB/s over each 30 s window,
// 25 s without data at most (apart from the head's 20 s).
void UpdateNetworkTest::downloadKeepsAMinimumRate()
{
    // Drips an installer on the fake clock. The slow row must fail exactly when the first window
    // closes; the fast row, 153600 bytes over 75 s, must get through with about 60 KiB in each
    // full window.
    QFETCH(int, bytesPerSecond);
    QFETCH(int, seconds);
    QFETCH(QString, failure);
    // Differs from the head's limit, so the probe can tell the stall timer from the others by its
    // length.
    constexpr int stallMs = 25000;
    const QByteArray bytes(bytesPerSecond * seconds, 'a');

    FakeClock clock;
    ClockProbe probe(clock);
    ScriptedHttpPeer peer;
    // All bytes are alike, so the same piece sent once a second adds up to exactly the expected
    // installer.
    peer.enqueue(ScriptedAnswer::drip(ScriptedAnswer::head(200, {}, bytes.size()), bytes.left(bytesPerSecond),
                                      1000, seconds));
    VersionUpdateService::DownloadOptions options;
    options.limits.stall = std::chrono::milliseconds(stallMs);
    options.limits.minBytesPerSecond = 1024;
    options.limits.rateWindow = std::chrono::milliseconds(30000);
    auto run = std::make_shared<Running<QString>>();
    runInto(VersionUpdateService::downloadInstaller(manifestFor(peer.url(QStringLiteral("/a")), bytes), {},
                                                    options),
            run);
    QVERIFY(probe.waitForStarts(stallMs, 1)); // the head came
    if (failure.isEmpty()) {
        // Steps through all the drips. The 75 s are three times the stall limit, so the download
        // survives only if each piece starts that limit anew.
        QVERIFY(test::advanceThroughDrip(clock, probe, seconds * 1000, 1000, stallMs));
        QVERIFY(test::spinUntil([&run] { return run->done; }, 5000));
        QCOMPARE(run->failure, QString());
        QCOMPARE(readFile(*run->value), bytes);
        return;
    }
    // Stops 1 ms before the first window ends. The rate is too low from the start, but it is
    // judged on a full window, so the download must still be running.
    QVERIFY(test::advanceThroughDrip(clock, probe, 29999, 1000, stallMs));
    QVERIFY(!run->done);
    clock.advance(1);
    QVERIFY(test::spinUntil([&run] { return run->done; }, 5000));
    QCOMPARE(run->failure, failure);
    QCOMPARE(downloadsListing(), QStringList());
    QVERIFY(test::spinUntil([&peer] { return peer.openConnections() == 0; }, 3000));
}

void UpdateNetworkTest::startsInstallerThenExits()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString script = dir.filePath(QStringLiteral("installer.sh"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script writes the number of its arguments into the marker file, which proves both that
    // it ran and how it was called.
    f.write("#!/bin/sh\necho \"$#\" > '" + marker.toUtf8() + "'\n");
    // Closed before the start, so the script is completely on disk and no longer open for writing
    // when the system runs it.
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QList<int> exits;
    // The handler refers to a local list, so it is taken out again before the function can return.
    VersionUpdateService::setExitHandler([&exits](int code) { exits.append(code); });
    VersionUpdateService::runInstallerAndExit(script);
    VersionUpdateService::setExitHandler({});
    // Checked without waiting: the exit is asked for before runInstallerAndExit returns.
    QCOMPARE(exits, QList<int>{0});
    // The installer runs as a separate process, so the marker comes later. The shell creates the
    // file before echo fills it, hence the check of its size as well.
    QVERIFY(test::spinUntil([&marker] { return QFileInfo::exists(marker) && QFileInfo(marker).size() > 0; },
                            5000));
    QFile m(marker);
    QVERIFY(m.open(QIODevice::ReadOnly));
    QCOMPARE(m.readAll().trimmed(), QByteArray("0")); // started without arguments
}

void UpdateNetworkTest::unstartableInstallerKeepsRunning()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("Setup.exe"));
    QFile f(plain);
    // Neither marked as executable nor a program by content, so the system refuses to start it.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    QList<int> exits;
    VersionUpdateService::setExitHandler([&exits](int code) { exits.append(code); });
    QString failure;
    // The failure comes as an exception, which is caught here so that the handler below is removed
    // in any case before the checks.
    try {
        VersionUpdateService::runInstallerAndExit(plain);
    } catch (const VersionUpdateException &e) {
        failure = e.message();
    }
    VersionUpdateService::setExitHandler({});
    QCOMPARE(failure, QStringLiteral("Nao foi possivel iniciar o instalador."));
    // The exit must follow a successful start only; otherwise the user would be left with neither
    // the app nor the installer.
    QVERIFY(exits.isEmpty());
}

// Sockets, timers and processes need an event loop but no window, so the application without a GUI
// is enough and the tests run without a display.
QTEST_GUILESS_MAIN(UpdateNetworkTest)
#include "tst_update_network.moc"
