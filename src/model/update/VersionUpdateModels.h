#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace telvora {

// What a manifest says about the urgency of its latest version.
enum class VersionUpdateSeverity { none, optional, critical };

// What the version check concluded for this build. `unavailable`: the check
// could not tell (no answer, a broken manifest); the program goes on as for
// `none`.
enum class VersionUpdateDecision { none, optional, critical, unavailable };

// The published update manifest, read strictly: every value must be a JSON
// string or absent (null counts as absent). Immutable value.
struct VersionUpdateManifest {
    QString app;
    QString channel;
    QString latestVersion;
    QString minimumSupportedVersion;
    VersionUpdateSeverity severity = VersionUpdateSeverity::none;
    QString title = defaultTitle();
    QString message;
    std::optional<QString> downloadUrl;
    std::optional<QString> sha256; // lower case
    QString fileName = defaultFileName();

    static QString defaultTitle() { return QStringLiteral("Atualizacao disponivel"); }
    static QString defaultFileName() { return QStringLiteral("Telvora_Setup.exe"); }

    // Throws ParseError when a value is not a string (or absent).
    static VersionUpdateManifest fromJson(const QJsonObject &json);

    // Trimmed and in lower case: "critical", "optional", anything else none.
    static VersionUpdateSeverity _severityFromJson(const std::optional<QString> &text);
    // None stays none; otherwise the trimmed text, none when that is empty.
    static std::optional<QString> _cleanNullable(const std::optional<QString> &text);

    bool operator==(const VersionUpdateManifest &) const = default;
};

// The outcome of one check. The manifest is there for `optional` and
// `critical`; `message` is the reason of `unavailable`, kept for the log and
// never shown.
struct VersionUpdateResult {
    VersionUpdateDecision decision = VersionUpdateDecision::none;
    std::optional<VersionUpdateManifest> manifest;
    std::optional<QString> message;

    static VersionUpdateResult unavailable(const QString &reason);
    static VersionUpdateResult with(VersionUpdateDecision decision, const VersionUpdateManifest &manifest);
};

// major.minor.patch, ordered field by field. Pre-release tags and build data
// are ignored.
struct SimpleSemVer {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // Trimmed; the part before "+", then before "-"; exactly three whole
    // numbers joined by ".". None otherwise.
    static std::optional<SimpleSemVer> parse(const QString &text);
    // Negative, zero or positive.
    int compareTo(const SimpleSemVer &other) const;
    QString toString() const;

    bool operator==(const SimpleSemVer &) const = default;
};

} // namespace telvora

Q_DECLARE_METATYPE(telvora::VersionUpdateManifest)
