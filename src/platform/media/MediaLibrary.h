#pragma once

#include "platform/media/MpvApi.h"

#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace telvora::platform {

// libmpv, loaded at run time (the program has no link-time dependency on it)
// and kept loaded for the life of the process.
//
// initialize() runs once at start-up, on the UI thread, after the toolkit and
// before any window exists. Once it has succeeded, api() is libmpv's function
// table; the library is never unloaded, so the table stays valid.
class MediaLibrary
{
public:
    // The symbol that a file must export to count as libmpv.
    static constexpr const char *probeSymbol = "mpv_client_api_version";

    struct Attempt {
        QString name;  // as tried: a path or a bare name for the system search
        QString error; // why it did not load
    };

    struct LoadResult {
        std::unique_ptr<QLibrary> library; // loaded, or null
        MpvApi api;                        // complete when library is set
        QList<Attempt> failures;           // every name that failed, in order
        unsigned long apiVersion = 0;      // mpv_client_api_version() of the loaded file

        bool loaded() const { return library != nullptr; }
        // Human-readable account of what was tried and why each failed.
        QString failureReport() const;
    };

    // Names to try, in order: only `overridePath` when it is not empty (the
    // value of LIBMPV_LIBRARY_PATH), else "libmpv-2.dll", "mpv-2.dll",
    // "mpv-1.dll" and then the names this operating system adds.
    static QStringList candidateNames(const QString &overridePath);

    // Tries each candidate: a bare name is looked for in `programDir` first and
    // then through the system's library search; a path is loaded as it stands.
    // The first file that loads and exports probeSymbol and every function of
    // MpvApi wins; a file that lacks any of them counts as not loaded.
    static LoadResult tryLoad(const QStringList &candidates, const QString &programDir);

    // A function by its exported name, or null.
    using SymbolLookup = std::function<QFunctionPointer(const char *name)>;
    // Sets every entry of `api` from `lookup` (null where it finds nothing)
    // and returns the exported names it did not find, in table order: empty
    // when `api` is complete.
    static QStringList bindApi(MpvApi &api, const SymbolLookup &lookup);

    // Locates and loads libmpv for the process (LIBMPV_LIBRARY_PATH, else the
    // names above, the program's folder first), having first set the numeric
    // locale to "C", which libmpv needs and which nothing changes afterwards.
    // On failure writes the reason to the diagnostic output and returns false.
    // Calling it again after a success returns true at once.
    static bool initialize();

    static bool isLoaded();
    // The file that was loaded (empty before a successful initialize()).
    static QString fileName();
    // libmpv's functions, every entry set; null until initialize() succeeded.
    static const MpvApi *api();
};

} // namespace telvora::platform
