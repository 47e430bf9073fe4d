/*
 * Tests how libmpv is searched for, checked and bound: the order of candidate names, the walk
 * through them, and the refusal of a library that lacks an entry of the function table. Most slots
 * call tryLoad or bindApi directly with names or a resolver of their own, which leaves the
 * process-wide library unset. The last two go through initialize(), which takes
 * LIBMPV_LIBRARY_PATH from the environment and keeps what it loads. Qt Test runs slots in
 * declaration order, and the slot that expects a refusal relies on coming before the one that
 * loads for good. Several slots need a real libmpv.so.2 on the machine.
 */
#include "platform/media/MediaLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using telvora::platform::MediaLibrary;
using telvora::platform::MpvApi;

namespace {

// Walks an empty table just for its names, so the tests follow the table's own order and length
// and need no second list to keep in step.
QStringList entryNames()
{
    QStringList names;
    MpvApi table;
    MpvApi::forEachEntry(table, [&names](const char *name, auto &) { names.append(QLatin1String(name)); });
    return names;
}

} // namespace

class MediaLibraryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candidateOrder_data();
    void candidateOrder();
    void programFolderComesFirst();
    void reportNamesEveryFailure();
    void incompleteLibraryIsRefused();
    void missingFunctionIsNamed_data();
    void missingFunctionIsNamed();
    void initializeRefusesAnIncompleteLibrary();
    // Stays last: after a successful initialize() the library remains loaded, and the slot above,
    // which expects none, would fail.
    void loadedForTheProcess();
};

void MediaLibraryTest::candidateOrder_data()
{
    QTest::addColumn<QString>("overridePath");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no override: the Windows names, then Debian's sonames")
        << QString() << QStringList{"libmpv-2.dll", "mpv-2.dll", "mpv-1.dll", "libmpv.so.2", "libmpv.so.1"};
    // The override replaces the list instead of heading it, so a bad path ends in a failure and
    // not in some other library being picked up.
    QTest::newRow("override: only that file")
        << QStringLiteral("/opt/mpv/libmpv.so") << QStringList{"/opt/mpv/libmpv.so"};
}

void MediaLibraryTest::candidateOrder()
{
    QFETCH(QString, overridePath);
    QFETCH(QStringList, expected);
    QCOMPARE(MediaLibrary::candidateNames(overridePath), expected);
}

// A file of that name in the program's folder is tried before the system's
// search; when it is no library, the search goes on.
void MediaLibraryTest::programFolderComesFirst()
{
    QTemporaryDir programDir;
    const QString local = programDir.filePath(QStringLiteral("libmpv-2.dll"));
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    f.close();

    const MediaLibrary::LoadResult result = MediaLibrary::tryLoad(
        {QStringLiteral("libmpv-2.dll"), QStringLiteral("libmpv.so.2")}, programDir.path());
    QVERIFY2(result.loaded(), qPrintable(result.failureReport()));
    // One bare name can cost two attempts, first in the folder and then through the system search.
    // libmpv-2.dll fails both ways; libmpv.so.2 is absent from the folder, and that absence adds
    // no entry, so the count is 2 and not 3.
    QCOMPARE(result.failures.size(), 2);
    QCOMPARE(result.failures[0].name, local);
    QCOMPARE(result.failures[1].name, QStringLiteral("libmpv-2.dll"));
    // The major version sits above the low 16 bits: (2 << 16) | 1 is 131073, and 131073 >> 16
    // gives 2.
    QCOMPARE(result.apiVersion >> 16, 2ul);
    QVERIFY(result.api.create);
}

// Three kinds of failure in one search: a name the system search does not find, a full path with
// no file behind it, and a library that loads but lacks the probe symbol.
void MediaLibraryTest::reportNamesEveryFailure()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone/libmpv.so"));
    const MediaLibrary::LoadResult result = MediaLibrary::tryLoad(
        {QStringLiteral("mpv-2.dll"), missing, QStringLiteral("libz.so.1")}, dir.path());
    QVERIFY(!result.loaded());
    QCOMPARE(result.failures.size(), 3);
    QCOMPARE(result.failures[1].error, QStringLiteral("No such file"));
    const QString report = result.failureReport();
    QVERIFY(report.startsWith(QStringLiteral("libmpv could not be loaded.")));
    // In the order tried, each with its reason.
    const qsizetype a = report.indexOf(QStringLiteral("mpv-2.dll: "));
    const qsizetype b = report.indexOf(missing + QStringLiteral(": No such file"));
    const qsizetype c = report.indexOf(
        QStringLiteral("libz.so.1: loaded, but it does not export mpv_client_api_version"));
    // indexOf gives -1 for text it does not find, so a >= 0 with b and c rising after it proves
    // both that all three are present and that they stand in order.
    QVERIFY2(a >= 0 && b > a && c > b, qPrintable(report));
}

// A file that exports the probe symbol but not the rest of the table is an
// incompatible libmpv: it is skipped like a file that does not load, and the
// search goes on.
void MediaLibraryTest::incompleteLibraryIsRefused()
{
    const QString probeOnly = QStringLiteral(TELVORA_MPV_PROBE_ONLY);
    const MediaLibrary::LoadResult alone = MediaLibrary::tryLoad({probeOnly}, QString());
    QVERIFY(!alone.loaded());
    QCOMPARE(alone.failures.size(), 1);
    QCOMPARE(alone.failures[0].name, probeOnly);
    // The message spells out four missing names and counts the rest. Of N entries the probe symbol
    // is present, so N - 1 are missing and N - 1 - 4 = N - 5 remain; a table of 40 would read "35
    // more".
    QCOMPARE(alone.failures[0].error,
             QStringLiteral("loaded, but it does not export mpv_error_string, mpv_event_name, mpv_free, "
                            "mpv_free_node_contents and %1 more")
                 .arg(entryNames().size() - 5));

    const MediaLibrary::LoadResult next = MediaLibrary::tryLoad({probeOnly, QStringLiteral("libmpv.so.2")},
                                                                QString());
    QVERIFY2(next.loaded(), qPrintable(next.failureReport()));
    QCOMPARE(next.failures.size(), 1);
    QVERIFY(next.library->fileName().contains(QStringLiteral("libmpv")));
}

// Every entry is required: a libmpv that lacks any one function is refused,
// and that function is named.
void MediaLibraryTest::missingFunctionIsNamed_data()
{
    QTest::addColumn<QString>("absent");
    for (const QString &name : entryNames())
        QTest::newRow(qPrintable(name)) << name;
}

void MediaLibraryTest::missingFunctionIsNamed()
{
    QFETCH(QString, absent);
    QLibrary real(QStringLiteral("libmpv.so.2"));
    QVERIFY2(real.load(), qPrintable(real.errorString()));
    // As a QByteArray, the comparison with name below is by content; two plain char pointers would
    // be compared by address.
    const QByteArray hidden = absent.toLatin1();

    MpvApi api;
    const QStringList missing = MediaLibrary::bindApi(
        api, [&](const char *name) { return hidden == name ? nullptr : real.resolve(name); });
    // The returned list and the table must agree: the absent entry is reported and stays null,
    // while the others are reported by neither check.
    QCOMPARE(missing, QStringList{absent});
    QStringList unset;
    MpvApi::forEachEntry(api, [&unset](const char *name, auto entry) {
        if (!entry)
            unset.append(QLatin1String(name));
    });
    QCOMPARE(unset, QStringList{absent});
}

void MediaLibraryTest::initializeRefusesAnIncompleteLibrary()
{
    qputenv("LIBMPV_LIBRARY_PATH", TELVORA_MPV_PROBE_ONLY);
    // Must be set before the call. It also makes the test fail if the message never comes, so the
    // logged report is checked along with the return value.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("libmpv could not be loaded\\. Tried:\n  .*"
                                                           "mpv_probe_only.*: loaded, but it does not "
                                                           "export mpv_error_string")));
    QVERIFY(!MediaLibrary::initialize());
    qunsetenv("LIBMPV_LIBRARY_PATH");
    QVERIFY(!MediaLibrary::isLoaded());
    QVERIFY(!MediaLibrary::api());
}

void MediaLibraryTest::loadedForTheProcess()
{
    // Cleared again because a failed check in the slot before returns early and would leave the
    // variable set.
    qunsetenv("LIBMPV_LIBRARY_PATH");
    QVERIFY(!MediaLibrary::isLoaded());
    QVERIFY(!MediaLibrary::api());
    QVERIFY(MediaLibrary::initialize());
    QVERIFY(MediaLibrary::isLoaded());
    QVERIFY(MediaLibrary::fileName().contains(QStringLiteral("mpv")));
    const MpvApi *api = MediaLibrary::api();
    QVERIFY(api);
    QCOMPARE(api->client_api_version() >> 16, 2ul);
    // Once loaded, a changed environment does not matter.
    qputenv("LIBMPV_LIBRARY_PATH", "/nonexistent/libmpv.so");
    QVERIFY(MediaLibrary::initialize());
    qunsetenv("LIBMPV_LIBRARY_PATH");
}

QTEST_GUILESS_MAIN(MediaLibraryTest)

#include "tst_media_library.moc"
