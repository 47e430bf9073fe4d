/*
 * Finds libmpv at run time, binds its functions by name into an MpvApi table and keeps library and
 * table for the whole process. initialize() picks the candidate names, tryLoad() tests them in
 * order until a file loads and exports every entry, and only then is the result stored in
 * processLibrary(). The static accessors read that one shared state, so api() gives null until
 * initialize() has succeeded.
 */
#include "platform/media/MediaLibrary.h"

#include "platform/media/MediaLibraryNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <clocale>
#include <type_traits>

Q_LOGGING_CATEGORY(lcMedia, "telvora.media")

namespace telvora::platform {

namespace {

constexpr const char *overrideVariable = "LIBMPV_LIBRARY_PATH";

struct ProcessLibrary {
    std::unique_ptr<QLibrary> library;
    MpvApi api;
};

ProcessLibrary &processLibrary()
{
    // Deliberately never destroyed: libmpv's own threads may outlive static
    // destruction at exit, and unloading under them would crash.
    static auto *loaded = new ProcessLibrary();
    return *loaded;
}

// Long lists are cut: a file that lacks most of them is simply not libmpv.
QString missingReport(const QStringList &missing)
{
    // Six missing names give the first four followed by "and 2 more".
    constexpr qsizetype shown = 4;
    if (missing.size() <= shown)
        return missing.join(QStringLiteral(", "));
    return QStringLiteral("%1 and %2 more")
        .arg(missing.first(shown).join(QStringLiteral(", ")))
        .arg(missing.size() - shown);
}

bool isBareName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

QString MediaLibrary::LoadResult::failureReport() const
{
    QString text = QStringLiteral("libmpv could not be loaded.");
    if (failures.isEmpty())
        return text + QStringLiteral(" No file name was tried.");
    text += QStringLiteral(" Tried:");
    // Both values go into one arg() call: in a chained call, a "%2" inside a file name would be
    // taken for a placeholder.
    for (const Attempt &a : failures)
        text += QStringLiteral("\n  %1: %2").arg(a.name, a.error);
    return text;
}

QStringList MediaLibrary::candidateNames(const QString &overridePath)
{
    // An override is the sole candidate, so a wrong path ends in a reported failure and not in
    // some other copy being loaded.
    if (!overridePath.isEmpty())
        return {overridePath};
    QStringList names;
    for (const std::string &n : libmpvNames())
        names.append(QString::fromStdString(n));
    return names;
}

MediaLibrary::LoadResult MediaLibrary::tryLoad(const QStringList &candidates, const QString &programDir)
{
    LoadResult result;
    // A bare name is tried first as a file in the program's directory, if there is one, and then
    // as given, which leaves the search to the system loader. One name can therefore add two
    // failures. A name with a path is tried only as it stands.
    for (const QString &name : candidates) {
        QStringList tries;
        if (isBareName(name) && !programDir.isEmpty()) {
            const QString local = QDir(programDir).filePath(name);
            if (QFileInfo::exists(local))
                tries.append(local);
        }
        tries.append(name);

        for (const QString &file : tries) {
            // Only paths can be checked beforehand; where the loader looks for a bare name is not
            // known here.
            if (!isBareName(file) && !QFileInfo::exists(file)) {
                result.failures.append({file, QStringLiteral("No such file")});
                continue;
            }
            auto library = std::make_unique<QLibrary>(file);
            // Keeps the code mapped once loaded, since the table holds raw pointers into it. The
            // hint has to be set before load() to take effect.
            library->setLoadHints(QLibrary::PreventUnloadHint);
            if (!library->load()) {
                result.failures.append({file, library->errorString()});
                continue;
            }
            // A single lookup turns away an unrelated library before the whole table is bound.
            if (!library->resolve(probeSymbol)) {
                result.failures.append(
                    {file,
                     QStringLiteral("loaded, but it does not export %1").arg(QLatin1String(probeSymbol))});
                library->unload();
                continue;
            }
            MpvApi api;
            const QStringList missing = bindApi(
                api, [&library](const char *name) { return library->resolve(name); });
            if (!missing.isEmpty()) {
                result.failures.append(
                    {file, QStringLiteral("loaded, but it does not export %1").arg(missingReport(missing))});
                library->unload();
                continue;
            }
            result.api = api;
            result.apiVersion = api.client_api_version();
            result.library = std::move(library);
            return result;
        }
    }
    return result;
}

QStringList MediaLibrary::bindApi(MpvApi &api, const SymbolLookup &lookup)
{
    QStringList missing;
    // The loop goes on after a missing entry so that the report can name them all. Missing entries
    // are left null, so a table is usable only when the returned list is empty.
    MpvApi::forEachEntry(api, [&](const char *name, auto &entry) {
        // The one place where a function found by name gets its type: the one
        // libmpv's header declares for that name.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(lookup(name));
        if (!entry)
            missing.append(QLatin1String(name));
    });
    return missing;
}

bool MediaLibrary::initialize()
{
    if (isLoaded())
        return true;
    // libmpv refuses to start under a locale whose decimal point is not ".",
    // and the toolkit has just set the process's locale from the environment.
    // Set here, once, before libmpv is loaded: later, under libmpv's threads,
    // changing the locale would race with their reads of it.
    std::setlocale(LC_NUMERIC, "C");
    const QString overridePath = qEnvironmentVariable(overrideVariable);
    LoadResult result = tryLoad(candidateNames(overridePath), QCoreApplication::applicationDirPath());
    if (!result.loaded()) {
        QString report = result.failureReport();
        if (!overridePath.isEmpty())
            report += QStringLiteral("\n(%1 is set, so no other name was tried.)")
                          .arg(QLatin1String(overrideVariable));
        qCCritical(lcMedia).noquote() << report;
        return false;
    }
    // The version holds the major number in its upper 16 bits and the minor in the lower: 0x20003
    // prints as 2.3.
    qCDebug(lcMedia).noquote()
        << "libmpv loaded from" << result.library->fileName()
        << QStringLiteral("(client API %1.%2)").arg(result.apiVersion >> 16).arg(result.apiVersion & 0xffff);
    // The table is filled before the library pointer, because isLoaded() tests that pointer alone.
    // A failed attempt stores nothing, so initialize() can be called again.
    processLibrary().api = result.api;
    processLibrary().library = std::move(result.library);
    return true;
}

bool MediaLibrary::isLoaded()
{
    return processLibrary().library != nullptr;
}

QString MediaLibrary::fileName()
{
    return isLoaded() ? processLibrary().library->fileName() : QString();
}

// Once non-null, the pointer stays valid until the process ends, because the structure behind it
// is never destroyed.
const MpvApi *MediaLibrary::api()
{
    return isLoaded() ? &processLibrary().api : nullptr;
}

} // namespace telvora::platform
