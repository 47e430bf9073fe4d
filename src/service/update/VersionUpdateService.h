#pragma once

#include "core/Failure.h"
#include "model/update/VersionUpdateModels.h"
#include "service/update/AppRelease.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace telvora {

// A download or its verification failed; `message` is what the update panel
// shows. The kind tells the cause (connection, timeLimit, storage, contract).
class VersionUpdateException : public TypedError
{
public:
    explicit VersionUpdateException(QString message, Failure::Kind kind = Failure::Kind::contract)
        : TypedError(kind, std::move(message))
    {
    }
};

// Bounds of the manifest's fetch. Past any of them the check ends
// `unavailable`, so start-up never waits longer than `whole`, however the
// body trickles in.
struct ManifestLimits {
    std::chrono::milliseconds connect{4000};
    std::chrono::milliseconds head{8000};
    std::chrono::milliseconds whole{12000}; // the whole check, body included
    qint64 maxBytes = 64 * 1024;
};

// Bounds of the installer's download. The download as a whole has no
// deadline, as the installer may be large and the link slow; instead it must
// keep sending, and from the head on bring in at least `minBytesPerSecond`
// on average over each successive `rateWindow`.
struct DownloadLimits {
    std::chrono::milliseconds connect{8000};
    std::chrono::milliseconds head{20000};
    std::chrono::milliseconds stall{30000}; // longest stretch without body data
    qint64 minBytesPerSecond = 64 * 1024;
    std::chrono::milliseconds rateWindow{30000};
    qint64 maxBytes = 512LL * 1024 * 1024;
};

// Ends a running download from outside (the blocking panel's "Sair"): the
// connection is dropped and the partial file deleted. Shared between the
// caller and the download; UI thread only.
class DownloadCancellation
{
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // The download's own hook; replaced as it goes.
    void setOnCancel(std::function<void()> action) { m_onCancel = std::move(action); }

private:
    bool m_cancelled = false;
    std::function<void()> m_onCancel;
};

// How one installer download runs.
struct InstallerDownloadOptions {
    DownloadLimits limits;
    // Publisher the Windows signature check expects.
    QString expectedSigner = AppRelease::builtIn().signer;
    std::shared_ptr<DownloadCancellation> cancellation;
};

// The self-update's outside work: the manifest check, the installer's
// download into the program's folder under the user's Downloads folder with
// its verification, and the
// start of the installer. Stateless; every call opens its own HTTP client and
// force-closes it on every path, and keeps copies of all it needs, so a call
// may outlive whoever started it.
//
// Addresses: only https, or http to a loopback host (development and tests);
// file:, data:, qrc: and every other scheme are refused before anything is
// fetched, and no redirect leads from https to http or to a refused address.
class VersionUpdateService
{
public:
    // (bytes received so far, announced total or none)
    using ProgressAction = std::function<void(qint64 received, std::optional<qint64> total)>;

    using DownloadOptions = InstallerDownloadOptions;

    // The manifest's address under the configured update base.
    static QString manifestUrl();
    // https, or http to a loopback host; nothing else.
    static bool isAllowedAddress(const QUrl &address);
    // A redirect Qt may follow from `from` to `to`.
    static bool isAllowedRedirect(const QUrl &from, const QUrl &to);

    // Fetches and classifies the manifest; never fails: every problem gives
    // `unavailable` with its reason. Partial downloads an earlier run left
    // behind are deleted first.
    static QCoro::Task<VersionUpdateResult> check(ManifestLimits limits = {},
                                                  AppRelease release = AppRelease::builtIn());
    // The body of a 2xx answer, read and classified; every problem gives
    // `unavailable` with its reason.
    static VersionUpdateResult _readManifest(const QByteArray &body,
                                             const AppRelease &release = AppRelease::builtIn());
    static VersionUpdateResult _classify(const VersionUpdateManifest &manifest,
                                         const AppRelease &release = AppRelease::builtIn());

    // Downloads the manifest's installer as "<name>.part" in the installer
    // folder, checks its digest (and on Windows its signature), then renames
    // it to its name and returns that path. A file already under that name is
    // replaced only when this program wrote it there (the folder keeps a
    // record); any other is left alone and the download fails. Refuses before
    // downloading when the address or the digest is missing or not allowed,
    // or the folder is a link. On any failure the partial file is deleted.
    // Throws VersionUpdateException.
    static QCoro::Task<QString> downloadInstaller(VersionUpdateManifest manifest, ProgressAction progress,
                                                  DownloadOptions options = {});
    // Starts the installer detached, then ends the program with exit code 0.
    // Throws VersionUpdateException when the installer cannot be started.
    static void runInstallerAndExit(const QString &file);

    // USERPROFILE's "Downloads" when USERPROFILE is set and not blank, else
    // the working folder.
    static QString _downloadsDirectory();
    // The program's own folder for installers: "Telvora 2.0 Updates" in
    // _downloadsDirectory(), made owner-only where the system allows.
    static QString _installerDirectory();
    // Deletes the "*.part" files of the installer folder that no download of
    // this process is writing.
    static void _removeStalePartials();

    static constexpr qsizetype maxFileNameLength = 128;
    // A plain file name on every system: trimmed, then every character but
    // ASCII letters, digits, ".", "_" and "-" replaced by "_". An empty name,
    // one longer than maxFileNameLength, one that starts or ends with a dot
    // or ends in ".part", a Windows device name (CON, NUL, COM1, ...), and
    // with `windowsRules` a name that does not end in ".exe", all give
    // "Telvora_Setup.exe".
    static QString _safeFileName(const QString &name, bool windowsRules = onWindows);
    // Throws VersionUpdateException when `expected` is missing, the file
    // cannot be read, or its SHA-256 differs.
    static void _validateSha256(const QString &file, const std::optional<QString> &expected);
    // 64 hexadecimal digits (after trimming).
    static bool isSha256Text(const QString &digest);

    // How the program ends after the installer has started. The default
    // ends the event loop with the code; tests record it instead.
    static void setExitHandler(std::function<void(int)> handler);
    static void exitProgram(int code);

#ifdef Q_OS_WIN
    static constexpr bool onWindows = true;
#else
    static constexpr bool onWindows = false;
#endif
};

} // namespace telvora
