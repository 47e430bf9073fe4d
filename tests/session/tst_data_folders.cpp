// Which folder the program's files go to for each state of the environment,
// and how the data folder is kept owner-only.

#include "platform/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace telvora;

namespace {

// Reads the permission bits with stat, which follows symbolic links. The 07777 mask drops the file
// type, so a folder with st_mode 040700 gives 0700. A failed stat gives 0, which can't equal the
// expected 0700, so a folder that isn't there fails the comparison.
mode_t modeOf(const QString &path)
{
    // `struct` has to be written out, because the function stat hides the type of the same name.
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

// Sets or unsets an environment variable for the life of the object.
class EnvValue
{
public:
    // The initialisers save the old state before the body overwrites it. With base /tmp/t,
    // "@roaming" sets /tmp/t/roaming; the folder itself is not created.
    EnvValue(const char *name, const QString &value, const QString &base)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        // "<unset>"; "@sub" is sub-folder of `base` (absolute); anything else as it is.
        if (value == QLatin1String("<unset>"))
            qunsetenv(name);
        else if (value.startsWith(QLatin1Char('@')))
            qputenv(name, QFile::encodeName(base + QLatin1Char('/') + value.mid(1)));
        else
            qputenv(name, QFile::encodeName(value));
    }
    // Puts back what the constructor saved, also when a failed QCOMPARE leaves the test early.
    ~EnvValue()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    EnvValue(const EnvValue &) = delete;
    EnvValue &operator=(const EnvValue &) = delete;

private:
    // Kept as a pointer, so the name must outlive the object, as the string literals passed in
    // this test do.
    const char *m_name;
    QByteArray m_old;
    // qgetenv returns an empty array for an unset variable and for an empty one; this flag tells
    // them apart on restore.
    bool m_wasSet;
};

} // namespace

// QTest calls init and cleanup around each data row, so what one row creates on disk can't change
// the result of the next.
class DataFoldersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void roots_data();
    void roots();
    void privateFolder_data();
    void privateFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void DataFoldersTest::init()
{
    // The path differs from row to row, so a root remembered from an earlier row would fail the
    // comparison in roots().
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void DataFoldersTest::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with its contents; QTest gets here after a
    // failed row too.
    m_dir.reset();
}

void DataFoldersTest::roots_data()
{
    // Values: "<unset>", "" (set but empty), "@sub" (absolute, below the test
    // folder), anything else as given (relative).
    QTest::addColumn<QString>("appData");
    QTest::addColumn<QString>("localAppData");
    QTest::addColumn<QString>("xdgData");
    QTest::addColumn<QString>("dataRoot");
    // Separate from dataRoot because LOCALAPPDATA moves the data folder but not the cache: without
    // a usable APPDATA the cache goes straight to the XDG folder.
    QTest::addColumn<QString>("cacheRoot");

    QTest::newRow("APPDATA") << "@roaming"
                             << "@local"
                             << "@xdg"
                             << "@roaming"
                             << "@roaming";
    QTest::newRow("APPDATA, LOCALAPPDATA empty") << "@roaming"
                                                 << ""
                                                 << "@xdg"
                                                 << "@roaming"
                                                 << "@roaming";
    // The two roots part here: data goes to LOCALAPPDATA, the cache to XDG_DATA_HOME.
    QTest::newRow("APPDATA unset: LOCALAPPDATA") << "<unset>"
                                                 << "@local"
                                                 << "@xdg"
                                                 << "@local"
                                                 << "@xdg";
    QTest::newRow("APPDATA empty: LOCALAPPDATA") << ""
                                                 << "@local"
                                                 << "@xdg"
                                                 << "@local"
                                                 << "@xdg";
    // Without the "@" the value is set as it stands, so the variable holds a relative path and
    // must be passed over.
    QTest::newRow("APPDATA relative: LOCALAPPDATA") << "roaming"
                                                    << "@local"
                                                    << "@xdg"
                                                    << "@local"
                                                    << "@xdg";
    // A drive letter and backslashes don't make an absolute path here, where one starts with "/",
    // so this counts as relative.
    QTest::newRow("APPDATA a Windows path: LOCALAPPDATA") << "C:\\Users\\maria\\AppData\\Roaming"
                                                          << "@local"
                                                          << "@xdg"
                                                          << "@local"
                                                          << "@xdg";
    QTest::newRow("neither set: XDG data folder") << "<unset>"
                                                  << "<unset>"
                                                  << "@xdg"
                                                  << "@xdg"
                                                  << "@xdg";
    QTest::newRow("both empty: XDG data folder") << ""
                                                 << ""
                                                 << "@xdg"
                                                 << "@xdg"
                                                 << "@xdg";
    QTest::newRow("both relative: XDG data folder") << "roaming"
                                                    << "local"
                                                    << "@xdg"
                                                    << "@xdg"
                                                    << "@xdg";
    // The expected path lies below "@home" because roots() points HOME there.
    QTest::newRow("XDG unset: ~/.local/share") << "<unset>"
                                               << "<unset>"
                                               << "<unset>"
                                               << "@home/.local/share"
                                               << "@home/.local/share";
    QTest::newRow("XDG empty: ~/.local/share") << ""
                                               << ""
                                               << ""
                                               << "@home/.local/share"
                                               << "@home/.local/share";
    QTest::newRow("XDG relative: ~/.local/share") << "<unset>"
                                                  << "<unset>"
                                                  << "xdg"
                                                  << "@home/.local/share"
                                                  << "@home/.local/share";
}

// A variable counts as set only when it names an absolute folder, the same
// for the data folder and the image cache; nothing lands in the working
// folder.
void DataFoldersTest::roots()
{
    QFETCH(QString, appData);
    QFETCH(QString, localAppData);
    QFETCH(QString, xdgData);
    QFETCH(QString, dataRoot);
    QFETCH(QString, cacheRoot);

    const QString base = m_dir->path();
    // HOME is replaced in each row, so the ~/.local/share fallback resolves inside the test folder
    // and not in the home of whoever runs the test.
    EnvValue home("HOME", QStringLiteral("@home"), base);
    EnvValue a("APPDATA", appData, base);
    EnvValue l("LOCALAPPDATA", localAppData, base);
    EnvValue x("XDG_DATA_HOME", xdgData, base);

    // mid(1) drops the "@", so "@home/.local/share" becomes base + "/home/.local/share". The
    // expected columns must therefore start with "@".
    const QString expectedData = base + QLatin1Char('/') + dataRoot.mid(1);
    QCOMPARE(platform::appDataRoot(), expectedData);
    QCOMPARE(platform::appDataFolder(), expectedData + QStringLiteral("/Telvora 2.0"));
    QCOMPARE(platform::imageCacheRoot(), base + QLatin1Char('/') + cacheRoot.mid(1));
    QVERIFY(QDir::isAbsolutePath(platform::appDataFolder()));
}

void DataFoldersTest::privateFolder_data()
{
    QTest::addColumn<QString>("before"); // "missing", "missing parents", an octal mode, "file"
    // The expected return value; when it is false, the mode is not checked.
    QTest::addColumn<bool>("made");
    QTest::addColumn<bool>("tightened"); // logged as such

    QTest::newRow("missing") << "missing" << true << false;
    QTest::newRow("missing parents") << "missing parents" << true << false;
    QTest::newRow("owner-only already") << "0700" << true << false;
    QTest::newRow("open to all") << "0755" << true << true;
    QTest::newRow("writable by all") << "0777" << true << true;
    // A single group bit is enough to count as open: 0710 must end as 0700, with the warning.
    QTest::newRow("group may enter") << "0710" << true << true;
    QTest::newRow("a file in the way") << "file" << false << false;
}

// Brings the folder into the state named by `before`, then calls ensurePrivateFolder twice: once
// to create or tighten, once to show that the answer stays the same.
void DataFoldersTest::privateFolder()
{
    QFETCH(QString, before);
    QFETCH(bool, made);
    QFETCH(bool, tightened);

    QString folder = m_dir->path() + QStringLiteral("/Telvora 2.0");
    if (before == QLatin1String("missing parents")) {
        folder = m_dir->path() + QStringLiteral("/a/b/Telvora 2.0");
    } else if (before == QLatin1String("file")) {
        // Local to this branch, so the file is closed before the folder is asked for.
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (before != QLatin1String("missing")) {
        QVERIFY(QDir().mkdir(folder));
        // chmod sets the exact mode, which mkdir alone can't promise because the umask applies.
        // The text is read as octal: "0755" gives 0755, decimal 493. Text that isn't octal would
        // give 0, so a new word in `before` needs its own branch above.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(before.toUInt(nullptr, 8))), 0);
    }
    // Must be set before the call that logs. QTest fails the row if the message never comes, so
    // this also proves that the warning is given.
    if (tightened)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("made owner-only")));

    QCOMPARE(platform::ensurePrivateFolder(folder), made);
    if (made)
        QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(platform::ensurePrivateFolder(folder), made); // and again: nothing to change
}

QTEST_GUILESS_MAIN(DataFoldersTest)
#include "tst_data_folders.moc"
