// The update manifest as the check reads it (any body of a 2xx answer), the
// versions inside it, and what of the manifest reaches the download: its
// address, digest and file name. Every body gives a decision, a manifest
// comes only with an update to offer, and no name leaves the download folder.

#include "FuzzSupport.h"

#include "service/update/VersionUpdateService.h"

#include <QUrl>

using namespace telvora;

namespace {

// Treats each input as a manifest body, reads it against this fixed release and checks what must
// hold for the decision that comes back. For an offered update, the version texts go on to
// checkVersion and the file name to checkFileName. The raw bytes are then tried as a version, a
// file name and a digest as well, so those readers also run on input that forms no manifest. The
// body is read twice, and both readings must decide alike.
const AppRelease release{QStringLiteral("telvora"), QStringLiteral("0.8.0"), QStringLiteral("alpha"),
                         QString()};

void checkVersion(const QString &text)
{
    // A text that is no version is an accepted outcome; the rules below bind only what was read.
    const std::optional<SimpleSemVer> version = SimpleSemVer::parse(text);
    if (!version)
        return;
    FUZZ_CHECK(version->major >= 0 && version->minor >= 0 && version->patch >= 0, "a negative version part");
    // The parsed values are compared, not the texts, so the input may be spelled differently from
    // what toString writes.
    const std::optional<SimpleSemVer> again = SimpleSemVer::parse(version->toString());
    FUZZ_CHECK(again == version, "a version does not read back from its text");
    FUZZ_CHECK(version->compareTo(*version) == 0, "a version differs from itself");
    const SimpleSemVer next{version->major, version->minor, version->patch + 1};
    FUZZ_CHECK(version->compareTo(next) < 0 && next.compareTo(*version) > 0,
               "the order is not antisymmetric");
}

void checkFileName(const QString &name)
{
    // Both rule sets are tried on every platform, so the Windows names are checked on other
    // systems too.
    for (const bool windowsRules : {false, true}) {
        const QString safe = VersionUpdateService::_safeFileName(name, windowsRules);
        FUZZ_CHECK(!safe.isEmpty() && safe != QLatin1String(".") && safe != QLatin1String(".."),
                   "a file name that names no file");
        for (const QChar c : safe) {
            // Everything below 0x20 and the delete character 0x7f are ruled out; a space, 0x20
            // itself, may stay.
            FUZZ_CHECK(c != QLatin1Char('/') && c != QLatin1Char('\\') && c.unicode() >= 0x20
                           && c.unicode() != 0x7f,
                       "a file name with a separator or a control character");
        }
        // Without the Windows rules any ending passes; with them "SETUP.EXE" passes as well, since
        // case is ignored.
        FUZZ_CHECK(!windowsRules || safe.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive),
                   "an installer name that does not end in .exe");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const VersionUpdateResult result = VersionUpdateService::_readManifest(body, release);
    switch (result.decision) {
    case VersionUpdateDecision::unavailable:
        // The message is tested for presence before it is followed, so a missing one fails the
        // check instead of being dereferenced.
        FUZZ_CHECK(result.message && !result.message->isEmpty() && !result.manifest,
                   "an unavailable check without its reason, or with a manifest");
        break;
    case VersionUpdateDecision::none:
        FUZZ_CHECK(!result.manifest, "a manifest without an update to offer");
        break;
    case VersionUpdateDecision::optional:
    case VersionUpdateDecision::critical: {
        FUZZ_CHECK(result.manifest.has_value(), "an update without its manifest");
        // A reference into result, which lives until the function ends; the check above has
        // established that there is a manifest.
        const VersionUpdateManifest &m = *result.manifest;
        FUZZ_CHECK(m.app == release.appId && m.channel == release.channel,
                   "an update for another app or channel");
        const std::optional<SimpleSemVer> current = SimpleSemVer::parse(release.version);
        const std::optional<SimpleSemVer> latest = SimpleSemVer::parse(m.latestVersion);
        const std::optional<SimpleSemVer> minimum = SimpleSemVer::parse(m.minimumSupportedVersion);
        FUZZ_CHECK(latest && minimum, "an update offered from versions that do not read");
        // A critical update is let through without comparing versions. An optional one must be
        // newer: against 0.8.0, a latest version of 0.8.0 fails and 0.8.1 passes.
        FUZZ_CHECK(result.decision == VersionUpdateDecision::critical || latest->compareTo(*current) > 0,
                   "an optional update to a version that is not newer");
        FUZZ_CHECK(!m.sha256 || *m.sha256 == m.sha256->toLower(), "a digest not in lower case");
        FUZZ_CHECK(!m.downloadUrl
                       || (!m.downloadUrl->isEmpty() && *m.downloadUrl == m.downloadUrl->trimmed()),
                   "a download address empty or untrimmed");
        if (m.downloadUrl) {
            const QUrl address(*m.downloadUrl, QUrl::StrictMode);
            // A refused address is no failure here; the scheme rule applies only to the addresses
            // that isAllowedAddress lets through.
            if (VersionUpdateService::isAllowedAddress(address)) {
                const QString scheme = address.scheme().toLower();
                FUZZ_CHECK(scheme == QLatin1String("https") || scheme == QLatin1String("http"),
                           "a download address of another scheme was allowed");
            }
        }
        // The answer is not looked at; the call only has to cope with the text.
        if (m.sha256)
            VersionUpdateService::isSha256Text(*m.sha256);
        checkFileName(m.fileName);
        checkVersion(m.latestVersion);
        checkVersion(m.minimumSupportedVersion);
        break;
    }
    }
    FUZZ_CHECK(VersionUpdateService::_readManifest(body, release).decision == result.decision,
               "the same manifest read twice gave two decisions");

    // The bytes themselves as a version, a digest and a file name.
    const QString text = QString::fromUtf8(body);
    checkVersion(text);
    checkFileName(text);
    // The text is trimmed before it is measured, so white space around the 64 hexadecimal digits
    // of a SHA-256 does not count.
    if (VersionUpdateService::isSha256Text(text))
        FUZZ_CHECK(text.trimmed().size() == 64, "a digest of another length");
    return 0;
}
