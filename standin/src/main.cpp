// The backend stand-in: a loopback HTTP server that answers the client's
// gateway calls from a SQLite file of its own.

#include "EndpointModules.h"
#include "auth/SeedAccounts.h"
#include "catalog/CatalogEndpoints.h"
#include "core/Control.h"
#include "core/Crypto.h"
#include "core/Database.h"
#include "core/Faults.h"
#include "core/HttpFrontend.h"
#include "core/Router.h"
#include "core/TokenStore.h"
#include "trakt/TraktEndpoints.h"
#include "update/UpdateRoutes.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <cstdio>
#include <memory>

using namespace telvora::standin;

namespace {
// Leaves *out untouched when the option is absent, so the caller loads the default into it first.
// False means that the option was given but unusable.
bool readSeconds(const QCommandLineParser &parser, const QString &name, int *out)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    // toInt() also clears ok for text such as "1.5" and for values beyond the int range; zero and
    // negative numbers fail the second test.
    if (!ok || value < 1)
        return false;
    *out = value;
    return true;
}
} // namespace

// Start-up runs from the cheapest check to the most lasting effect: options, libsodium, database,
// seeding and routes, then the socket. Exit code 2 means a bad option value, 1 a failed
// preparation or listen. Clients can connect only once the routes are complete.
int main(int argc, char *argv[])
{
    // Generated images draw their titles, which needs a QGuiApplication; the
    // stand-in never opens a window, so it never needs a display either
    // (whatever platform a test's environment names).
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_UNIX
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // The GUI side wants a private runtime folder and warns on every
        // start without one.
        const QString runtime = QDir::temp().filePath(QStringLiteral("telvora-standin-%1").arg(getuid()));
        // The variable is set only if the folder exists and could be made owner-only. Otherwise
        // the start goes on without it.
        if (QDir().mkpath(runtime)
            && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
#endif
    // The platform is chosen in this constructor, so the environment changes above have to come
    // first.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telvora_standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Backend stand-in on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("18480"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Folder of the database and generated files."),
                                        QStringLiteral("folder"), QStringLiteral("standin-data"));
    const QCommandLineOption faultsOption(
        QStringLiteral("enable-faults"),
        QStringLiteral("Enable the /__standin/ control calls (tests only)."));
    const QCommandLineOption accessTtlOption(QStringLiteral("access-ttl"),
                                             QStringLiteral("Access token lifetime in seconds."),
                                             QStringLiteral("seconds"));
    const QCommandLineOption refreshTtlOption(QStringLiteral("refresh-ttl"),
                                              QStringLiteral("Refresh token lifetime in seconds."),
                                              QStringLiteral("seconds"));
    const QCommandLineOption stdinOption(
        QStringLiteral("exit-on-stdin-close"),
        QStringLiteral("Quit when standard input closes (the launching test ended)."));
    const QCommandLineOption mediaCacheOption(
        QStringLiteral("media-cache"),
        QStringLiteral("Folder of the generated media and images (default: <data>/media); "
                       "several stand-ins may share one."),
        QStringLiteral("folder"));
    const QCommandLineOption updateOption(
        QStringLiteral("update-scenario"),
        QStringLiteral("What the update manifest says: none, optional, critical, broken or stalled."),
        QStringLiteral("scenario"), QStringLiteral("none"));
    parser.addOptions({portOption, dataOption, faultsOption, accessTtlOption, refreshTtlOption, stdinOption,
                       mediaCacheOption, updateOption});
    // Prints the help or an error for an unknown option and ends the process itself, so the code
    // below sees only options that parsed.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper bound matters because the port is cast to quint16 later: 65536 would wrap to 0 and
    // silently pick a free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "telvora_standin: invalid --port\n");
        return 2;
    }
    // Preloaded with the current lifetimes, so giving one option leaves the other at its default.
    int accessTtl = TokenStore::accessLifetime();
    int refreshTtl = TokenStore::refreshLifetime();
    if (!readSeconds(parser, accessTtlOption.names().first(), &accessTtl)
        || !readSeconds(parser, refreshTtlOption.names().first(), &refreshTtl)) {
        std::fprintf(stderr, "telvora_standin: token lifetimes are whole seconds >= 1\n");
        return 2;
    }
    TokenStore::setLifetimes(accessTtl, refreshTtl);
    const QString updateScenario = parser.value(updateOption);
    // Checked before the database is opened, so a mistyped scenario ends the run without touching
    // the data folder.
    if (!updateScenarios().contains(updateScenario)) {
        std::fprintf(stderr, "telvora_standin: --update-scenario is one of %s\n",
                     qPrintable(updateScenarios().join(QStringLiteral(", "))));
        return 2;
    }

    // libsodium has to be initialised before its other functions are used, hence ahead of seeding
    // and of any request.
    if (!crypto::initialize()) {
        std::fprintf(stderr, "telvora_standin: libsodium cannot be initialised\n");
        return 1;
    }

    // Declared before the router, which keeps a reference to it, and so destroyed after it.
    Database db;
    if (!db.open(parser.value(dataOption))) {
        std::fprintf(stderr, "telvora_standin: %s\n", qPrintable(db.errorString()));
        return 1;
    }

    setCatalogOptions({parser.value(mediaCacheOption)});

    Router router(db);
    // Stays null without --enable-faults, and the frontend is then handed a null pointer. Declared
    // ahead of the frontend so that it outlives it.
    std::unique_ptr<Faults> faults;
    // Covers the count, the seeding and the registration alike: an exception from any of them
    // becomes a message and exit code 1 instead of terminating the process.
    try {
        // Seeded when there are no accounts yet, so that a run stopped
        // half-way through its first start seeds again.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")).toInt() == 0)
            seedAccounts(db);
        registerEndpointModules(router, db);
        registerUpdateRoutes(router, updateScenario);
        // The control routes exist only with this option; without it their paths are never
        // registered.
        if (parser.isSet(faultsOption)) {
            faults = std::make_unique<Faults>();
            registerControlEndpoints(router, *faults, db);
            registerTraktControls(router, db);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "telvora_standin: cannot prepare the data: %s\n", e.what());
        return 1;
    }

    HttpFrontend frontend(router, faults.get());
    QString error;
    const quint16 bound = frontend.listenOnLoopback(quint16(port), &error);
    // Zero can only mean failure, even when --port 0 was asked for, because a listening socket has
    // a real port number.
    if (bound == 0) {
        std::fprintf(stderr, "telvora_standin: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(error));
        return 1;
    }
#ifdef Q_OS_UNIX
    if (parser.isSet(stdinOption)) {
        // A launcher that dies without stopping us closes our stdin.
        auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        // Input is read and thrown away; only its end counts. A read of 0 bytes is end of file and
        // a negative result an error, and both quit. The notifier is disabled first because a
        // closed input stays readable and would keep firing until the event loop ends.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                notifier->setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }
#endif
    // Reports the port actually bound, which is how a launcher that passed --port 0 learns it. The
    // flush is needed because stdout is block-buffered when it is a pipe, and the line would
    // otherwise sit in the buffer while the server runs.
    std::printf("LISTENING %u\n", unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
