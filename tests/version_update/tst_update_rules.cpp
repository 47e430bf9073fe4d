// The self-update's rules without the network: versions, the manifest's
// strict reading, the classification, the run's state, and the safe forms
// of file names, digests and addresses, and when the optional notice shows.
#include "controller/version_update/VersionUpdateNoticeHostController.h"
#include "model/JsonReader.h"
#include "model/update/VersionUpdateModels.h"
#include "model/update/VersionUpdateState.h"
#include "service/update/VersionUpdateService.h"
#include "support/FakeClock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace telvora;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The running release that the classify rows are judged against: app telvora, version 0.8.0,
// channel alpha. It is written out here instead of taken from AppRelease::builtIn(), so raising
// the built-in version changes builtInRelease() and leaves the classification table valid.
AppRelease release()
{
    return AppRelease{QStringLiteral("telvora"), QStringLiteral("0.8.0"), QStringLiteral("alpha"), QString()};
}

// Reads a JSON literal through the real manifest reader. Text that is not valid JSON becomes a
// null document, whose object() is empty, so a typo in a literal acts like "{}" and gives the
// defaults instead of an error.
VersionUpdateManifest manifestOf(const char *json)
{
    return VersionUpdateManifest::fromJson(QJsonDocument::fromJson(json).object());
}

// Turns a decision into text so that the tables can hold plain strings and a failed comparison
// prints a readable name. A value outside the enum gives an empty string, which matches no row.
QString decisionName(VersionUpdateDecision d)
{
    switch (d) {
    case VersionUpdateDecision::none: return QStringLiteral("none");
    case VersionUpdateDecision::optional: return QStringLiteral("optional");
    case VersionUpdateDecision::critical: return QStringLiteral("critical");
    case VersionUpdateDecision::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name then runs once for each row, fetching its columns by name.
// VersionUpdateState is one instance for the whole process, so the tests that use it reset it
// before and after; the reset at the start matters because a failed check returns early and skips
// the one at the end.
class UpdateRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInRelease();

    void semverParse_data();
    void semverParse();
    void semverOrder_data();
    void semverOrder();

    void manifestDefaults();
    void manifestValues();
    void manifestWrongType_data();
    void manifestWrongType();

    void classify_data();
    void classify();

    void stateStore_data();
    void stateStore();
    void noticeWaitsForTheHomesOverlay_data();
    void noticeWaitsForTheHomesOverlay();

    void safeFileName_data();
    void safeFileName();

    void validateSha256_data();
    void validateSha256();

    void allowedAddress_data();
    void allowedAddress();
    void allowedRedirect_data();
    void allowedRedirect();

    void downloadsDirectory();
};

// Pins the identity compiled into the program. A new version or channel has to be changed here
// too.
void UpdateRulesTest::builtInRelease()
{
    const AppRelease built = AppRelease::builtIn();
    QCOMPARE(built.appId, QStringLiteral("telvora"));
    QCOMPARE(built.version, QStringLiteral("0.8.0"));
    QCOMPARE(built.channel, QStringLiteral("alpha"));
}

void UpdateRulesTest::semverParse_data()
{
    // Bare string literals streamed into a row are stored as QString, so the columns are declared
    // as QString. Another declared type would not match the data.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed"); // empty: none

    QTest::newRow("plain") << "1.2.3"
                           << "1.2.3";
    QTest::newRow("blanks around") << "  1.2.3 \t"
                                   << "1.2.3";
    QTest::newRow("pre-release ignored") << "0.9.0-rc1"
                                         << "0.9.0";
    QTest::newRow("build data ignored") << "1.2.3+7"
                                        << "1.2.3";
    QTest::newRow("both") << "1.2.3-beta+7"
                          << "1.2.3";
    // The plus comes before the hyphen. Cutting at the hyphen alone would leave "1.2.3+build",
    // whose last part is no number.
    QTest::newRow("hyphen inside build data") << "1.2.3+build-4"
                                              << "1.2.3";
    // The parts are read as numbers and printed back from them, so "003" returns as 3.
    QTest::newRow("leading zeros") << "01.02.003"
                                   << "1.2.3";
    QTest::newRow("two parts") << "1.2"
                               << "";
    QTest::newRow("four parts") << "1.2.3.4"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letters") << "a.b.c"
                             << "";
    QTest::newRow("empty part") << "1..3"
                                << "";
    // A plus begins build data, and here nothing stands before it. Number parsers often accept
    // "+1", so this also guards against a sign slipping through.
    QTest::newRow("sign") << "+1.2.3"
                          << "";
    // Blanks are dropped around the whole text only, not around a single part.
    QTest::newRow("blank inside") << "1. 2.3"
                                  << "";
    QTest::newRow("v prefix") << "v1.2.3"
                              << "";
    // The tail looks like a floating-point number, but by its dots the text has four parts.
    QTest::newRow("fraction") << "1.2.3.5e1"
                              << "";
    // The last part is larger than even a 64-bit integer can hold. It must make the parse fail
    // rather than wrap round to some other version.
    QTest::newRow("huge") << "1.2.99999999999999999999"
                          << "";
}

void UpdateRulesTest::semverParse()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    const std::optional<SimpleSemVer> v = SimpleSemVer::parse(text);
    // A failed parse is compared as a null QString, which equals the empty text in the table.
    QCOMPARE(v ? v->toString() : QString(), parsed);
}

void UpdateRulesTest::semverOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("equal") << "0.8.0"
                           << "0.8.0" << 0;
    // The suffix is dropped when parsing, so a release candidate and its final release count as
    // the same version and neither is newer than the other.
    QTest::newRow("rc equals release") << "0.9.0-rc1"
                                       << "0.9.0" << 0;
    QTest::newRow("major first") << "1.0.0"
                                 << "0.99.99" << 1;
    // Compared as text, "10" would sort before "9" and the update from 0.9.0 to 0.10.0 would be
    // missed.
    QTest::newRow("minor numeric, not textual") << "0.10.0"
                                                << "0.9.0" << 1;
    QTest::newRow("patch") << "0.8.0"
                           << "0.8.1" << -1;
}

void UpdateRulesTest::semverOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // Both results are dereferenced unchecked, so every row of this table must hold versions that
    // parse. Texts that do not parse belong in semverParse_data().
    const int c = SimpleSemVer::parse(a)->compareTo(*SimpleSemVer::parse(b));
    // Only the sign of compareTo() counts, not its size: a result of -5 becomes 0 - 1 = -1, and a
    // result of 3 becomes 1 - 0 = 1.
    QCOMPARE((c > 0) - (c < 0), sign);
}

// An empty object is a valid manifest. Missing texts become empty strings, the title and the file
// name get fixed fallbacks, and the address and the digest stay without a value, so callers can
// tell that they were not given.
void UpdateRulesTest::manifestDefaults()
{
    const VersionUpdateManifest m = manifestOf("{}");
    QCOMPARE(m.app, QString());
    QCOMPARE(m.channel, QString());
    QCOMPARE(m.latestVersion, QString());
    QCOMPARE(m.minimumSupportedVersion, QString());
    QCOMPARE(m.severity, VersionUpdateSeverity::none);
    QCOMPARE(m.title, QStringLiteral("Atualizacao disponivel"));
    QCOMPARE(m.message, QString());
    QVERIFY(!m.downloadUrl);
    QVERIFY(!m.sha256);
    QCOMPARE(m.fileName, QStringLiteral("Telvora_Setup.exe"));
    // null counts as absent, for every key
    QCOMPARE(manifestOf(R"({"title": null, "file_name": null, "severity": null, "sha256": null,
                            "published_at": null})"),
             m);
}

// One manifest with untidy values shows which fields are normalised and which are kept as sent.
// The unknown key "extra" is ignored, even though its value is a number.
void UpdateRulesTest::manifestValues()
{
    const VersionUpdateManifest m = manifestOf(R"({
        "app": "telvora", "channel": "alpha", "latest_version": "0.9.0",
        "minimum_supported_version": "0.7.0", "severity": "  Optional ", "title": "",
        "message": "Novidades", "download_url": "  https://x.test/a.exe  ",
        "sha256": "  ABCDEF0123  ", "file_name": " Setup.exe ", "published_at": "2025-01-01",
        "extra": 12})");
    // Severity is trimmed and compared without regard to case, so "  Optional " is understood.
    QCOMPARE(m.severity, VersionUpdateSeverity::optional);
    QCOMPARE(m.title, QString()); // an empty title stays empty
    QCOMPARE(m.downloadUrl, std::optional<QString>(QStringLiteral("https://x.test/a.exe")));
    // The digest is trimmed and lowered but not checked for length: these ten characters are
    // accepted here. A wrong digest shows up only when the file is validated.
    QCOMPARE(m.sha256, std::optional<QString>(QStringLiteral("abcdef0123")));
    QCOMPARE(m.fileName, QStringLiteral(" Setup.exe ")); // made safe only when used
    QCOMPARE(manifestOf(R"({"severity": "CRITICAL"})").severity, VersionUpdateSeverity::critical);
    // An unknown word falls back to none and does not throw, unlike a value of the wrong JSON
    // type.
    QCOMPARE(manifestOf(R"({"severity": "urgent"})").severity, VersionUpdateSeverity::none);
    // For the digest and the address, a text that is blank after trimming counts as not given. The
    // title above differs: its empty text is kept.
    QVERIFY(!manifestOf(R"({"sha256": "   "})").sha256);
    QVERIFY(!manifestOf(R"({"download_url": ""})").downloadUrl);
}

// Crosses 11 keys with 4 wrong values, giving 44 rows. null is not among the values because it
// counts as absent.
void UpdateRulesTest::manifestWrongType_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QStringList keys{"app",      "channel",   "latest_version", "minimum_supported_version",
                           "severity", "title",     "message",        "download_url",
                           "sha256",   "file_name", "published_at"};
    // These are pieces of raw JSON, put into the document unquoted. The array holding a string
    // checks that the reader does not unwrap it.
    const QStringList values{"1", "true", "{}", "[\"x\"]"};
    for (const QString &key : keys)
        for (const QString &value : values)
            QTest::addRow("%s=%s", qPrintable(key), qPrintable(value)) << key << value;
}

void UpdateRulesTest::manifestWrongType()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    // For key title and value true this gives {"title": true}. The result must be valid JSON,
    // because manifestOf() turns broken text into an empty object and then nothing would be
    // thrown.
    const QByteArray json = QStringLiteral("{\"%1\": %2}").arg(key, value).toUtf8();
    QVERIFY_THROWS_EXCEPTION(ParseError, manifestOf(json.constData()));
}

// The rows follow the order in which the rules win: app and channel first, then whether both
// versions parse, then the minimum, and last whether the latest version is newer, together with
// the severity.
void UpdateRulesTest::classify_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("decision");
    QTest::addColumn<QString>("reason");

    // Builds a manifest with just the five fields that decide the outcome. The values go in
    // without escaping, so they must not contain quotes or backslashes.
    const auto m = [](const char *app, const char *channel, const char *latest, const char *minimum,
                      const char *severity) {
        return QStringLiteral(R"({"app": "%1", "channel": "%2", "latest_version": "%3",
                                  "minimum_supported_version": "%4", "severity": "%5"})")
            .arg(app, channel, latest, minimum, severity);
    };
    QTest::newRow("another app, whatever its versions")
        << m("outro", "alpha", "9.0.0", "9.0.0", "critical") << "none"
        << "";
    QTest::newRow("app compared exactly") << m("Telvora", "alpha", "9.0.0", "9.0.0", "critical") << "none"
                                          << "";
    QTest::newRow("another channel") << m("telvora", "beta", "9.0.0", "9.0.0", "critical") << "none"
                                     << "";
    // The versions "x" and "y" would give unavailable if they were parsed first. A manifest for
    // another channel must be dropped before that.
    QTest::newRow("another channel with bad versions") << m("telvora", "beta", "x", "y", "critical") << "none"
                                                       << "";
    QTest::newRow("latest does not parse")
        << m("telvora", "alpha", "0.9", "0.1.0", "optional") << "unavailable"
        << "Versao invalida no manifest.";
    // A missing minimum also reads as an empty text, so a manifest for this app and channel
    // without that key is unavailable, not treated as having no minimum.
    QTest::newRow("minimum does not parse") << m("telvora", "alpha", "0.9.0", "", "optional") << "unavailable"
                                            << "Versao invalida no manifest.";
    // The running 0.8.0 is below 0.8.1, which makes the update critical whatever the severity
    // says.
    QTest::newRow("below minimum, severity optional")
        << m("telvora", "alpha", "0.9.0", "0.8.1", "optional") << "critical"
        << "";
    QTest::newRow("below minimum, no severity") << m("telvora", "alpha", "0.9.0", "0.9.0", "") << "critical"
                                                << "";
    // The latest version equals the running one, so nothing newer is on offer, yet the result is
    // critical. The minimum has to be tested before the question of whether there is a newer
    // version.
    QTest::newRow("below minimum, latest not newer")
        << m("telvora", "alpha", "0.8.0", "0.9.0", "none") << "critical"
        << "";
    QTest::newRow("newer, critical") << m("telvora", "alpha", "0.9.0", "0.1.0", "critical") << "critical"
                                     << "";
    QTest::newRow("newer, optional") << m("telvora", "alpha", "0.9.0", "0.1.0", "optional") << "optional"
                                     << "";
    QTest::newRow("newer, severity in capitals")
        << m("telvora", "alpha", "0.9.0", "0.1.0", " Optional ") << "optional"
        << "";
    // 0.9.0-rc1 is read as 0.9.0, which is newer than 0.8.0.
    QTest::newRow("newer pre-release")
        << m("telvora", "alpha", "0.9.0-rc1", "0.1.0", "optional") << "optional"
        << "";
    // A newer version alone announces nothing; the severity has to ask for it.
    QTest::newRow("newer, severity none") << m("telvora", "alpha", "0.9.0", "0.1.0", "none") << "none"
                                          << "";
    // Severity counts only when the latest version is newer than the running one.
    QTest::newRow("same version, critical") << m("telvora", "alpha", "0.8.0", "0.8.0", "critical") << "none"
                                            << "";
    QTest::newRow("older latest, optional") << m("telvora", "alpha", "0.7.0", "0.1.0", "optional") << "none"
                                            << "";
    // The minimum is inclusive: 0.8.0 is not below 0.8.0.
    QTest::newRow("minimum equal to current") << m("telvora", "alpha", "0.8.0", "0.8.0", "optional") << "none"
                                              << "";
}

void UpdateRulesTest::classify()
{
    QFETCH(QString, json);
    QFETCH(QString, decision);
    QFETCH(QString, reason);
    const VersionUpdateManifest manifest = manifestOf(json.toUtf8().constData());
    const VersionUpdateResult r = VersionUpdateService::_classify(manifest, release());
    QCOMPARE(decisionName(r.decision), decision);
    // The manifest travels with the result only for the two decisions that announce an update. The
    // others must leave it empty.
    const bool withManifest = decision == QLatin1String("optional") || decision == QLatin1String("critical");
    QCOMPARE(r.manifest.has_value(), withManifest);
    if (withManifest)
        QCOMPARE(*r.manifest, manifest);
    QCOMPARE(r.message.value_or(QString()), reason);
}

void UpdateRulesTest::stateStore_data()
{
    QTest::addColumn<QString>("stored"); // the result stored after a dismissed notice
    QTest::addColumn<bool>("dismissedAfter");
    QTest::addColumn<bool>("showsAfterClear"); // once the flag is cleared again
    // A later check that again finds an optional update must not bring back a notice already put
    // off.
    QTest::newRow("optional keeps the dismissal") << "optional" << true << true;
    QTest::newRow("critical resets it") << "critical" << false << false;
    QTest::newRow("none resets it") << "none" << false << false;
    QTest::newRow("unavailable resets it") << "unavailable" << false << false;
    // Without a manifest there is nothing to announce, so this result is handled like none
    // although its decision says optional.
    QTest::newRow("optional without manifest resets it") << "optional-bare" << false << false;
}

// Stores an optional result, dismisses it, then stores the row's result on top and looks at what
// is left of both the flag and the notice.
void UpdateRulesTest::stateStore()
{
    QFETCH(QString, stored);
    QFETCH(bool, dismissedAfter);
    QFETCH(bool, showsAfterClear);
    VersionUpdateState &state = VersionUpdateState::instance();
    state.reset();
    QVERIFY(!state.shouldShowOptionalNotice()); // nothing kept at start
    const VersionUpdateManifest manifest = manifestOf(R"({"title": "x"})");
    state.store(VersionUpdateResult::with(VersionUpdateDecision::optional, manifest));
    QVERIFY(state.shouldShowOptionalNotice());
    state.setOptionalNoticeDismissed(true);
    QVERIFY(!state.shouldShowOptionalNotice());

    // The "none" row takes none of the branches below and stores this default-constructed result.
    VersionUpdateResult next;
    if (stored == QLatin1String("optional"))
        next = VersionUpdateResult::with(VersionUpdateDecision::optional, manifest);
    else if (stored == QLatin1String("critical"))
        next = VersionUpdateResult::with(VersionUpdateDecision::critical, manifest);
    else if (stored == QLatin1String("unavailable"))
        next = VersionUpdateResult::unavailable(QStringLiteral("x"));
    else if (stored == QLatin1String("optional-bare"))
        next.decision = VersionUpdateDecision::optional;
    state.store(next);
    QCOMPARE(state.optionalNoticeDismissed(), dismissedAfter);
    // Clearing the flag separates two reasons for a hidden notice. With an optional result the
    // notice returns, so only the dismissal hid it; in the other rows it stays away, because the
    // stored result no longer calls for one.
    state.setOptionalNoticeDismissed(false);
    QCOMPARE(state.shouldShowOptionalNotice(), showsAfterClear);
    state.reset();
}

void UpdateRulesTest::noticeWaitsForTheHomesOverlay_data()
{
    // The home's import overlay holds the notice from `holdAt` to `releaseAt`
    // (ms after the home appeared).
    QTest::addColumn<int>("holdAt");
    QTest::addColumn<int>("releaseAt");
    QTest::addColumn<bool>("dismissedWhileHeld"); // "Depois" on another home meanwhile
    QTest::addColumn<bool>("shownAtEightSeconds");
    QTest::addColumn<bool>("shownAtRelease");
    // The delay runs out during the hold, so the notice has to wait and then appear at the release
    // itself.
    QTest::newRow("overlay open when it falls due") << 2000 << 12000 << false << false << true;
    // The notice is already visible when the hold begins at 9000. It must hide at once and come
    // back at 12000.
    QTest::newRow("overlay opens over the notice") << 9000 << 12000 << false << true << true;
    // The hold ends before the delay does, so the release shows nothing. The two held seconds do
    // not push the notice back either: it still appears at its normal time.
    QTest::newRow("overlay closed before it falls due") << 1000 << 3000 << false << true << false;
    // The dismissal wins over the pending notice, so the release brings nothing up.
    QTest::newRow("put off while held") << 2000 << 12000 << true << false << false;
}

void UpdateRulesTest::noticeWaitsForTheHomesOverlay()
{
    QFETCH(int, holdAt);
    QFETCH(int, releaseAt);
    QFETCH(bool, dismissedWhileHeld);
    QFETCH(bool, shownAtEightSeconds);
    QFETCH(bool, shownAtRelease);
    // Declared before the controller so that it is destroyed after it.
    test::FakeClock clock;
    VersionUpdateState &state = VersionUpdateState::instance();
    state.reset();
    state.store(VersionUpdateResult::with(VersionUpdateDecision::optional, manifestOf(R"({"title": "x"})")));
    VersionUpdateNoticeHostController notice;
    notice.start();
    // Walks through 14 seconds in steps of 500 ms. The times in the table and noticeDelayMs must
    // be multiples of 500 within this range, or the equality tests below never match and their
    // checks are silently skipped.
    for (int now = 0; now <= 14000; now += 500) {
        if (now == holdAt)
            notice.setHeld(true);
        // The dismissal is set before the hold is lifted, because the release decides at once
        // whether to show the notice. No time passes between setHeld(false) and the check.
        if (now == releaseAt) {
            if (dismissedWhileHeld)
                state.setOptionalNoticeDismissed(true);
            notice.setHeld(false);
            QCOMPARE(notice.visible(), shownAtRelease);
        }
        if (now == VersionUpdateNoticeHostController::noticeDelayMs)
            QCOMPARE(notice.visible(), shownAtEightSeconds);
        // The start of the hold is included, since setHeld(true) has already run in this pass; the
        // release is excluded, since the notice may be back by then.
        if (now >= holdAt && now < releaseAt)
            QVERIFY2(!notice.visible(),
                     qPrintable(QStringLiteral("shown over the overlay at %1 ms").arg(now)));
        if (now < VersionUpdateNoticeHostController::noticeDelayMs)
            QVERIFY(!notice.visible());
        // Time moves only after the checks, so at the top of each pass the clock has advanced by
        // exactly `now` ms.
        clock.advance(500);
    }
    state.reset();
}

// windowsRules is a parameter and not a test of the platform, so both sets of rules are checked on
// any system. A name is either repaired character by character or, when repair is not enough,
// replaced as a whole by the default name.
void UpdateRulesTest::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("windowsRules");
    QTest::addColumn<QString>("safe");

    QTest::newRow("plain") << "Telvora_Setup_0.9.0.exe" << true << "Telvora_Setup_0.9.0.exe";
    // A name that starts with a dot is a hidden file or a step up, on every system.
    QTest::newRow("separators and wildcards") << "..\\setup?.exe" << true << "Telvora_Setup.exe";
    QTest::newRow("dot file") << ".bashrc" << false << "Telvora_Setup.exe";
    // The allowed extension does not rescue a name that starts with a dot.
    QTest::newRow("dot file ending in exe") << ".setup.exe" << true << "Telvora_Setup.exe";
    QTest::newRow("up a folder") << "../x.exe" << false << "Telvora_Setup.exe";
    // A separator becomes an underscore, so the file stays in the folder chosen for it instead of
    // reaching into another.
    QTest::newRow("into a folder") << "a/b.exe" << false << "a_b.exe";
    QTest::newRow("into a folder, Windows separator") << "a\\b.exe" << false << "a_b.exe";
    QTest::newRow("letters, digits, dots, underscores, dashes") << "ok-1.2_x.exe" << false << "ok-1.2_x.exe";
    QTest::newRow("blanks inside") << "Telvora Setup 0.9.exe" << true << "Telvora_Setup_0.9.exe";
    QTest::newRow("accented letters")
        << QStringLiteral("Instala\u00e7\u00e3o.exe") << true << "Instala__o.exe";
    // This character takes two UTF-16 units in a QString but must give a single underscore, so the
    // replacement works on whole code points.
    QTest::newRow("character outside the basic plane") << QStringLiteral("\U0001F600.exe") << true << "_.exe";
    // This invisible character reverses the display of what follows, so a name could seem to end
    // in a different extension.
    QTest::newRow("right-to-left override")
        << QStringLiteral("setup\u202Eexe.txt") << false << "setup_exe.txt";
    // The length of 7 is given because the text would otherwise end at the NUL and the row would
    // test only "a".
    QTest::newRow("NUL inside") << QString::fromLatin1("a\0b.exe", 7) << false << "a_b.exe";
    // 124 letters and ".exe" make 128 characters, the longest name kept. The next row has 129 and
    // gets the default name; it is not cut short, which could lose the extension.
    QTest::newRow("longest allowed") << QString(124, QLatin1Char('a')) + ".exe" << true
                                     << QString(124, QLatin1Char('a')) + ".exe";
    QTest::newRow("one too long") << QString(125, QLatin1Char('a')) + ".exe" << true << "Telvora_Setup.exe";
    QTest::newRow("very long") << QString(5000, QLatin1Char('a')) << false << "Telvora_Setup.exe";
    QTest::newRow("named like a partial download") << "setup.exe.part" << false << "Telvora_Setup.exe";
    QTest::newRow("all nine") << "a\\b/c:d*e?f\"g<h>i|j.exe" << true << "a_b_c_d_e_f_g_h_i_j.exe";
    // The colon and the backslash after it are replaced one by one, hence the two underscores
    // after C.
    QTest::newRow("absolute path") << "C:\\Windows\\System32\\evil.exe" << true
                                   << "C__Windows_System32_evil.exe";
    QTest::newRow("control characters") << QString("a\nb\x01.exe") << true << "a_b_.exe";
    // Trimming comes before the replacement; the other way round the outer blanks would become
    // underscores.
    QTest::newRow("blanks trimmed") << "  Setup.exe  " << true << "Setup.exe";
    QTest::newRow("blank") << "   " << true << "Telvora_Setup.exe";
    QTest::newRow("empty") << "" << false << "Telvora_Setup.exe";
    QTest::newRow("dot") << "." << false << "Telvora_Setup.exe";
    QTest::newRow("dot dot") << ".." << false << "Telvora_Setup.exe";
    QTest::newRow("trailing dot elsewhere") << "setup." << false << "Telvora_Setup.exe";
    QTest::newRow("dots only") << "...." << false << "Telvora_Setup.exe";
    // Windows device names are refused in any letter case, with or without an extension, and also
    // when windowsRules is false.
    QTest::newRow("device") << "CON" << false << "Telvora_Setup.exe";
    QTest::newRow("device, lower case, extension") << "nul.exe" << true << "Telvora_Setup.exe";
    QTest::newRow("numbered device") << "COM1.exe" << true << "Telvora_Setup.exe";
    QTest::newRow("printer port") << "lpt9" << false << "Telvora_Setup.exe";
    QTest::newRow("device with a trailing dot") << "AUX." << false << "Telvora_Setup.exe";
    // The whole name before the dot is compared, not its beginning, so CONSOLE is not taken for
    // CON.
    QTest::newRow("device-like but longer") << "CONSOLE.exe" << true << "CONSOLE.exe";
    // Under the Windows rules a name must end in .exe. The same kind of file is kept elsewhere, as
    // the installer.sh row shows.
    QTest::newRow("script on Windows") << "update.bat" << true << "Telvora_Setup.exe";
    QTest::newRow("shortcut on Windows") << "setup.lnk" << true << "Telvora_Setup.exe";
    QTest::newRow("exe with a trailing dot on Windows") << "setup.exe." << true << "Telvora_Setup.exe";
    QTest::newRow("exe in capitals") << "SETUP.EXE" << true << "SETUP.EXE";
    // Only the last extension counts.
    QTest::newRow("double extension ending in exe") << "notes.txt.exe" << true << "notes.txt.exe";
    QTest::newRow("script elsewhere") << "installer.sh" << false << "installer.sh";
}

void UpdateRulesTest::safeFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, windowsRules);
    QFETCH(QString, safe);
    QCOMPARE(VersionUpdateService::_safeFileName(name, windowsRules), safe);
}

void UpdateRulesTest::validateSha256_data()
{
    QTest::addColumn<QString>("expected"); // "<digest>" is the file's own
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("failure"); // empty: valid

    QTest::newRow("matches") << "<digest>" << true << "";
    QTest::newRow("capitals and blanks") << " <DIGEST>  " << true << "";
    QTest::newRow("absent") << "<none>" << true << "Hash SHA-256 nao informado.";
    QTest::newRow("blank") << "   " << true << "Hash SHA-256 nao informado.";
    QTest::newRow("differs") << "0000000000000000000000000000000000000000000000000000000000000000" << true
                             << "O arquivo baixado nao passou na validacao de integridade.";
    // The digest is right but the file was never written. Failing to read it has its own message,
    // apart from a mismatch.
    QTest::newRow("file cannot be read")
        << "<digest>" << false << "Nao foi possivel validar o arquivo baixado.";
}

void UpdateRulesTest::validateSha256()
{
    QFETCH(QString, expected);
    QFETCH(bool, fileThere);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Setup.exe"));
    const QByteArray content = "the installer's bytes";
    // The file is closed, and its buffer written out, when `f` leaves this block. Validation opens
    // the same path afterwards and needs the bytes on disk.
    if (fileThere) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    // The digest is computed at run time, so the table holds markers that are swapped here. The
    // replacement is case-sensitive, which keeps "<digest>" and "<DIGEST>" apart; blanks around a
    // marker survive and test the trimming.
    std::optional<QString> wanted = expected;
    if (expected == QLatin1String("<none>"))
        wanted.reset();
    else
        wanted = expected.replace(QLatin1String("<digest>"), digest)
                     .replace(QLatin1String("<DIGEST>"), digest.toUpper());
    // Stays empty when nothing is thrown, which is how the table writes a valid file. An exception
    // of another type is not caught here and fails the test.
    QString got;
    try {
        VersionUpdateService::_validateSha256(path, wanted);
    } catch (const VersionUpdateException &e) {
        got = e.message();
    }
    QCOMPARE(got, failure);
}

// https is accepted for any host, plain http only for the machine itself, and other schemes not at
// all.
void UpdateRulesTest::allowedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://updates.example.com/telvora_updates/update.json" << true;
    QTest::newRow("https in capitals") << "HTTPS://updates.example.com/a.exe" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:18480/a" << true;
    // The whole 127.x.x.x range is loopback, not just 127.0.0.1.
    QTest::newRow("http to 127.x") << "http://127.3.4.5/a" << true;
    QTest::newRow("http to localhost") << "http://localhost:8080/a" << true;
    QTest::newRow("http to ::1") << "http://[::1]:8080/a" << true;
    QTest::newRow("http elsewhere") << "http://updates.example.com/a.exe" << false;
    QTest::newRow("http to a private address") << "http://192.168.0.10/a.exe" << false;
    // This is an ordinary host name that may resolve anywhere, so comparing only the start of the
    // host would let it through.
    QTest::newRow("http to a name that starts like loopback") << "http://127.0.0.1.example.com/a" << false;
    QTest::newRow("file") << "file:///C:/Windows/System32/cmd.exe" << false;
    // A loopback host is not enough by itself; the scheme must be http as well, as the ftp row
    // also shows.
    QTest::newRow("file with a host") << "file://localhost/etc/passwd" << false;
    QTest::newRow("data") << "data:application/octet-stream;base64,TVqQAA==" << false;
    QTest::newRow("qrc") << "qrc:/Telvora/app/Main.qml" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.exe" << false;
    QTest::newRow("https without host") << "https:///a.exe" << false;
    QTest::newRow("relative") << "/telvora_updates/a.exe" << false;
    QTest::newRow("empty") << "" << false;
}

void UpdateRulesTest::allowedAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QCOMPARE(VersionUpdateService::isAllowedAddress(QUrl(address)), allowed);
}

// A redirect is judged by both ends: the target must be an allowed address, and a chain that began
// with https must not leave it.
void UpdateRulesTest::allowedRedirect_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https to https") << "https://a.example/x"
                                    << "https://cdn.example/y" << true;
    QTest::newRow("https to http") << "https://a.example/x"
                                   << "http://a.example/y" << false;
    // This target would be allowed as a first address. It is refused here because the step goes
    // from https down to http.
    QTest::newRow("https to loopback http") << "https://a.example/x"
                                            << "http://127.0.0.1/y" << false;
    // The ports differ, so a redirect need not stay on the same local server.
    QTest::newRow("loopback to loopback") << "http://127.0.0.1:1/x"
                                          << "http://127.0.0.1:2/y" << true;
    QTest::newRow("loopback to https") << "http://127.0.0.1/x"
                                       << "https://a.example/y" << true;
    QTest::newRow("loopback to http elsewhere") << "http://127.0.0.1/x"
                                                << "http://a.example/y" << false;
    QTest::newRow("to a file") << "https://a.example/x"
                               << "file:///etc/passwd" << false;
}

void UpdateRulesTest::allowedRedirect()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(VersionUpdateService::isAllowedRedirect(QUrl(from), QUrl(to)), allowed);
}

// Checks the three states of USERPROFILE: set, blank and missing. The variable belongs to the
// whole process, so its old value is saved first and put back at the end.
void UpdateRulesTest::downloadsDirectory()
{
    const QByteArray saved = qgetenv("USERPROFILE");
    QTemporaryDir profile;
    qputenv("USERPROFILE", profile.path().toUtf8());
    // Both sides are cleaned so that only the location is compared, not the style of separators.
    // The Downloads folder is never created in the temporary profile, so the path is returned
    // without requiring it to exist.
    QCOMPARE(QDir::cleanPath(VersionUpdateService::_downloadsDirectory()),
             QDir::cleanPath(profile.filePath(QStringLiteral("Downloads"))));
    // Blanks count as not set, and the current folder is used instead.
    qputenv("USERPROFILE", "   ");
    QCOMPARE(VersionUpdateService::_downloadsDirectory(), QDir::currentPath());
    // The variable stays unset for the installer check below too, which is why that path is
    // expected under the current folder.
    qunsetenv("USERPROFILE");
    QCOMPARE(VersionUpdateService::_downloadsDirectory(), QDir::currentPath());
    // Installers go to the program's own folder inside it.
    QCOMPARE(QDir::cleanPath(VersionUpdateService::_installerDirectory()),
             QDir::cleanPath(QDir::current().filePath(QStringLiteral("Telvora 2.0 Updates"))));
    // A null value means the variable did not exist before, and it is already unset at this point.
    // Writing it back would create it.
    if (!saved.isNull())
        qputenv("USERPROFILE", saved);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(UpdateRulesTest)
#include "tst_update_rules.moc"
