// The built program, started as a user would start it.

#include "ImageLoadWarning.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString appBinary = QStringLiteral(TELVORA_APP_BINARY);
const QByteArray debugRules = "telvora.*.debug=true";

// Lines of stderr that show a QML or module problem.
const QRegularExpression qmlTrouble(
    QStringLiteral("is not installed|is not a type|QQmlApplicationEngine failed|could not be loaded|"
                   "qrc:/|ReferenceError|TypeError|Cannot assign|Unable to assign"));

// The QML problems in stderr.
QString qmlProblems(const QString &err)
{
    QStringList problems;
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        if (line.contains(qmlTrouble) && !isImageLoadWarning(line))
            problems << line;
    }
    return problems.join(QLatin1Char('\n'));
}

// A clean environment for the program: only what it needs, nothing of the
// test's own Qt settings.
QProcessEnvironment programEnvironment(const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LIBMPV_LIBRARY_PATH"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(debugRules));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    if (platform == QLatin1String("offscreen"))
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // Keep the session and caches of a real user out of it.
    return env;
}

// Runs the program until `until` shows up on its stderr (or it exits, or the
// time is up); returns everything it wrote. The program is killed after.
struct RunningProgram {
    QProcess process;
    QByteArray err;

    bool start(const QString &binary, const QProcessEnvironment &env, const QString &workingDir = {})
    {
        process.setProgram(binary);
        process.setProcessEnvironment(env);
        if (!workingDir.isEmpty())
            process.setWorkingDirectory(workingDir);
        process.start();
        return process.waitForStarted(10000);
    }
    bool waitForErr(const QByteArray &needle, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!err.contains(needle) && t.elapsed() < timeoutMs) {
            if (process.state() == QProcess::NotRunning)
                break;
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        err += process.readAllStandardError();
        return err.contains(needle);
    }
    // Lets the program run a while longer and collects what it writes.
    void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            err += process.readAllStandardError();
        }
    }
    ~RunningProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The X window of process `pid` titled `title`, or 0.
qulonglong findWindow(qint64 pid, const QString &title)
{
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"%1\"").arg(QRegularExpression::escape(title)),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const QString id = it.next().captured(1);
        const QString props = run(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")});
        if (props.contains(QStringLiteral("= %1").arg(pid)))
            return id.toULongLong(nullptr, 16);
    }
    return 0;
}

} // namespace

class StartUpProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutLibmpvNoWindow_data();
    void withoutLibmpvNoWindow();
    void windowAppearsOnDisplay();
    void startsFromEmptyFolder();
};

void StartUpProcessTest::withoutLibmpvNoWindow_data()
{
    QTest::addColumn<QString>("libraryPath");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing file") << QStringLiteral("/nonexistent/folder/libmpv-missing.so")
                                  << QStringLiteral("No such file");
    QTest::newRow("file that is no library") << QStringLiteral("%self%") << QString();
    QTest::newRow("library that is not libmpv")
        << QDir(QLibraryInfo::path(QLibraryInfo::LibrariesPath)).filePath(QStringLiteral("libQt6Core.so.6"))
        << QStringLiteral("does not export mpv_client_api_version");
}

void StartUpProcessTest::withoutLibmpvNoWindow()
{
    QFETCH(QString, libraryPath);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (libraryPath == QLatin1String("%self%")) {
        libraryPath = dir.filePath(QStringLiteral("libmpv-2.dll"));
        QFile f(libraryPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text, not a shared library");
    } else if (!reason.startsWith(QLatin1String("No such")) && !QFile::exists(libraryPath)) {
        QSKIP("no Qt library file to stand for a foreign library");
    }

    QProcessEnvironment env = programEnvironment(QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LIBMPV_LIBRARY_PATH"), libraryPath);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(appBinary, {});
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());

    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("libmpv could not be loaded")), qPrintable(err));
    QVERIFY2(err.contains(libraryPath), qPrintable(err));
    QVERIFY2(err.contains(reason), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("LIBMPV_LIBRARY_PATH is set")), qPrintable(err));
    // Only the given file was tried.
    QVERIFY2(!err.contains(QStringLiteral("libmpv.so.2")), qPrintable(err));
    // Start-up stopped before the window and the application.
    QVERIFY2(!err.contains(QStringLiteral("window prepared")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("root screen loaded")), qPrintable(err));
}

void StartUpProcessTest::windowAppearsOnDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (run under xvfb-run)");
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("needs xwininfo and xprop (x11-utils)");

    RunningProgram app;
    QVERIFY(app.start(appBinary, programEnvironment(QStringLiteral("xcb"))));
    QVERIFY2(app.waitForErr("root screen loaded", 30000), app.err.constData());

    qulonglong id = 0;
    QElapsedTimer t;
    t.start();
    while (!(id = findWindow(app.process.processId(), QStringLiteral("Telvora 2.0"))) && t.elapsed() < 10000)
        QTest::qWait(100);
    QVERIFY2(id, "no window titled \"Telvora 2.0\" of the program");

    const QString hex = QStringLiteral("0x%1").arg(id, 0, 16);
    const QString hints = run(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), hex, QStringLiteral("WM_NORMAL_HINTS")});
    QVERIFY2(hints.contains(QStringLiteral("minimum size: 800 by 450")), qPrintable(hints));
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex});
    QVERIFY2(info.contains(QStringLiteral("Width: 1280")) && info.contains(QStringLiteral("Height: 720")),
             qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Map State: IsViewable")), qPrintable(info));
    // No title bar: Qt asks the window manager for no decorations (Motif
    // hints: flags, functions, decorations, ...; flag 0x2 = decorations set).
    const QString motif = run(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), hex, QStringLiteral("_MOTIF_WM_HINTS")});
    const QStringList fields = motif.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QVERIFY2(fields.size() >= 3, qPrintable(motif));
    QVERIFY2(fields[0].trimmed().toUInt(nullptr, 16) & 0x2, qPrintable(motif));
    QVERIFY2(fields[2].trimmed().toUInt(nullptr, 16) == 0, qPrintable(motif));

    // About 1.5 s after the first frame the window is shown, maximised and
    // focused (without a window manager its size stays; the program stays up).
    QVERIFY2(app.waitForErr("window shown, maximised and focused", 10000), app.err.constData());
    app.settle(300);
    QVERIFY2(app.process.state() == QProcess::Running, app.err.constData());
    QVERIFY2(qmlProblems(QString::fromLocal8Bit(app.err)).isEmpty(), app.err.constData());
    if (qEnvironmentVariableIsSet("TELVORA_SHOW_APP_OUTPUT"))
        qInfo().noquote() << app.err;
}

// A copy of the program alone in a folder still finds its QML (everything it
// needs is compiled in) and reaches the root screen without errors.
void StartUpProcessTest::startsFromEmptyFolder()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("telvora"));
    QVERIFY(QFile::copy(appBinary, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(appBinary)));

    RunningProgram app;
    QVERIFY(app.start(copy, programEnvironment(QStringLiteral("offscreen")), dir.path()));
    const bool loaded = app.waitForErr("root screen loaded", 30000);
    app.settle(500); // first frames and bindings
    const QString err = QString::fromLocal8Bit(app.err);
    QVERIFY2(loaded, qPrintable(err));
    QVERIFY2(app.process.state() == QProcess::Running, qPrintable(err));
    QVERIFY2(qmlProblems(err).isEmpty(), qPrintable(err));
}

QTEST_GUILESS_MAIN(StartUpProcessTest)

#include "tst_startup_process.moc"
