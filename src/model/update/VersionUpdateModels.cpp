/*
 * Reads the published update manifest, builds the results of a version check, and parses and
 * orders version numbers. Manifest values pass through one strict text helper and then get a
 * fallback: empty text, a default or none. The versions stay plain text in the manifest;
 * SimpleSemVer::parse turns such text into numbers and answers none for a bad one instead of
 * throwing.
 */
#include "model/update/VersionUpdateModels.h"

#include "model/JsonReader.h"

#include <QStringList>

namespace telvora {

namespace {

const QString manifestModel = QStringLiteral("VersionUpdateManifest");

// A string or absent; null counts as absent; anything else fails the read.
std::optional<QString> text(const JsonReader &reader, const QString &key)
{
    return reader.optionalString(key);
}

} // namespace

VersionUpdateManifest VersionUpdateManifest::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json, manifestModel);
    VersionUpdateManifest m;
    m.app = text(reader, QStringLiteral("app")).value_or(QString());
    m.channel = text(reader, QStringLiteral("channel")).value_or(QString());
    m.latestVersion = text(reader, QStringLiteral("latest_version")).value_or(QString());
    m.minimumSupportedVersion = text(reader, QStringLiteral("minimum_supported_version")).value_or(QString());
    // A severity of the wrong JSON type fails the whole read, while an unknown word only becomes
    // none.
    m.severity = _severityFromJson(text(reader, QStringLiteral("severity")));
    // The default stands in for an absent title only; an empty text in the manifest stays empty.
    m.title = text(reader, QStringLiteral("title")).value_or(defaultTitle());
    m.message = text(reader, QStringLiteral("message")).value_or(QString());
    m.downloadUrl = _cleanNullable(text(reader, QStringLiteral("download_url")));
    m.sha256 = _cleanNullable(text(reader, QStringLiteral("sha256")));
    // Hex digits mean the same in either case, so one case lets digests be compared as plain text.
    if (m.sha256)
        m.sha256 = m.sha256->toLower();
    m.fileName = text(reader, QStringLiteral("file_name")).value_or(defaultFileName());
    // Checked for its type only; the time itself is not used.
    text(reader, QStringLiteral("published_at"));
    return m;
}

VersionUpdateSeverity VersionUpdateManifest::_severityFromJson(const std::optional<QString> &text)
{
    const QString value = text.value_or(QString()).trimmed().toLower();
    if (value == QLatin1String("critical"))
        return VersionUpdateSeverity::critical;
    if (value == QLatin1String("optional"))
        return VersionUpdateSeverity::optional;
    return VersionUpdateSeverity::none;
}

std::optional<QString> VersionUpdateManifest::_cleanNullable(const std::optional<QString> &text)
{
    // "  " gives none just like an absent value, so callers need a single test.
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

VersionUpdateResult VersionUpdateResult::unavailable(const QString &reason)
{
    VersionUpdateResult r;
    r.decision = VersionUpdateDecision::unavailable;
    r.message = reason;
    return r;
}

// The pairing is not checked here: the caller must pass a decision that fits the manifest.
// `message` stays none.
VersionUpdateResult VersionUpdateResult::with(VersionUpdateDecision decision,
                                              const VersionUpdateManifest &manifest)
{
    VersionUpdateResult r;
    r.decision = decision;
    r.manifest = manifest;
    return r;
}

std::optional<SimpleSemVer> SimpleSemVer::parse(const QString &text)
{
    QString core = text.trimmed();
    // The tags go before the split because they may hold dots: "1.4.2-beta.1+77" is cut to
    // "1.4.2-beta.1", then to "1.4.2". Split uncut, it would have more than three parts and be
    // refused.
    core = core.left(core.indexOf(QLatin1Char('+')) < 0 ? core.size() : core.indexOf(QLatin1Char('+')));
    core = core.left(core.indexOf(QLatin1Char('-')) < 0 ? core.size() : core.indexOf(QLatin1Char('-')));
    const QStringList parts = core.split(QLatin1Char('.'));
    // Empty parts are kept by the split, so "1..2" passes this count and is refused below for its
    // empty middle part.
    if (parts.size() != 3)
        return std::nullopt;
    qint64 numbers[3];
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts[i];
        // Digits only: no sign, no blanks inside, nothing a lenient number
        // reader would also take.
        if (part.isEmpty() || part.size() > 18)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        // With at most 18 digits the largest value is 999999999999999999, which fits a qint64, so
        // the conversion cannot overflow. Leading zeros vanish: "04" gives 4.
        numbers[i] = part.toLongLong();
    }
    return SimpleSemVer{numbers[0], numbers[1], numbers[2]};
}

// The first field that differs decides. 1.10.0 is above 1.9.5 because 10 > 9, though as text it
// would sort below.
int SimpleSemVer::compareTo(const SimpleSemVer &other) const
{
    if (major != other.major)
        return major < other.major ? -1 : 1;
    if (minor != other.minor)
        return minor < other.minor ? -1 : 1;
    if (patch != other.patch)
        return patch < other.patch ? -1 : 1;
    return 0;
}

QString SimpleSemVer::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace telvora
