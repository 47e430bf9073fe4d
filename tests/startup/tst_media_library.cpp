#include "platform/MediaLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using telvora::platform::MediaLibrary;

class MediaLibraryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candidateOrder_data();
    void candidateOrder();
    void programFolderComesFirst();
    void reportNamesEveryFailure();
    void loadedForTheProcess();
};

void MediaLibraryTest::candidateOrder_data()
{
    QTest::addColumn<QString>("overridePath");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no override: the Windows names, then Debian's sonames")
        << QString() << QStringList{"libmpv-2.dll", "mpv-2.dll", "mpv-1.dll", "libmpv.so.2", "libmpv.so.1"};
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
    QCOMPARE(result.failures.size(), 2);
    QCOMPARE(result.failures[0].name, local);
    QCOMPARE(result.failures[1].name, QStringLiteral("libmpv-2.dll"));
    QCOMPARE(result.apiVersion >> 16, 2ul);
    QVERIFY(result.library->resolve("mpv_create"));
}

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
    QVERIFY2(a >= 0 && b > a && c > b, qPrintable(report));
}

void MediaLibraryTest::loadedForTheProcess()
{
    qunsetenv("LIBMPV_LIBRARY_PATH");
    QVERIFY(!MediaLibrary::isLoaded());
    QVERIFY(!MediaLibrary::resolve("mpv_create"));
    QVERIFY(MediaLibrary::initialize());
    QVERIFY(MediaLibrary::isLoaded());
    QVERIFY(MediaLibrary::fileName().contains(QStringLiteral("mpv")));
    QVERIFY(MediaLibrary::resolve("mpv_create"));
    QVERIFY(!MediaLibrary::resolve("no_such_mpv_function"));
    // Once loaded, a changed environment does not matter.
    qputenv("LIBMPV_LIBRARY_PATH", "/nonexistent/libmpv.so");
    QVERIFY(MediaLibrary::initialize());
    qunsetenv("LIBMPV_LIBRARY_PATH");
}

QTEST_GUILESS_MAIN(MediaLibraryTest)

#include "tst_media_library.moc"
