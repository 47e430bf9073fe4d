/*
 * Opens the SQLite file, creates the core tables and runs the statements of the rest of the
 * program over one connection. open() must succeed before exec(), scalar() or a Transaction is
 * used; after that, failures surface as RequestError with status 500 while the details go only to
 * the log. Transactions nest through a depth counter in the Database, so a method can open its own
 * without knowing whether its caller already has one. The clock here is process-wide and is shared
 * by whatever calls nowSecs().
 */
#include "core/Database.h"

#include "core/Reply.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QUuid>

Q_LOGGING_CATEGORY(lcDb, "telvora.standin.db")

namespace telvora::standin {

namespace {
// Seconds added to the system time; it lives in memory only, so a restart returns to the real
// clock.
qint64 clockOffset = 0;
} // namespace

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch() + clockOffset;
}

void advanceClock(qint64 seconds)
{
    clockOffset += seconds;
}

Database::~Database()
{
    if (m_db.isValid()) {
        m_db.close();
        // Qt wants no QSqlDatabase handle left when a connection is removed, so the member is
        // replaced by an empty one first. Queries from exec() must be gone by then too.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool Database::open(const QString &dataFolder)
{
    m_folder = QDir(dataFolder).absolutePath();
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("cannot create the data folder %1").arg(m_folder);
        return false;
    }
    const QString file = QDir(m_folder).filePath(QStringLiteral("standin.sqlite"));
    // Has to be read before m_db.open(), which creates a missing file and would make this false on
    // every run.
    m_new = !QFileInfo::exists(file);

    // The random part keeps two Database objects in one process from replacing each other's
    // connection in Qt's global registry.
    m_connectionName = QStringLiteral("standin-") + QUuid::createUuid().toString(QUuid::Id128);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(file);
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return false;
    }
    try {
        // SQLite sets this per connection and ignores it inside a transaction, so it comes before
        // createCoreSchema(). Without it the ON DELETE CASCADE clauses would do nothing.
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // The stand-in's data is disposable; durability is not worth an fsync
        // per request.
        exec(QStringLiteral("PRAGMA synchronous = OFF"));
        return createCoreSchema();
    } catch (const RequestError &) {
        m_error = m_db.lastError().text();
        return false;
    }
}

// IF NOT EXISTS makes this repeatable on each start, but it leaves existing tables untouched: a
// column added here does not reach an older data file. Deleting an account also deletes its
// profiles, tokens and pending code. Deleting a profile deletes the tokens that still name it, so
// tokens meant to survive need their profile_id cleared first.
bool Database::createCoreSchema()
{
    Transaction tx(*this);
    exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS accounts (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        login TEXT NOT NULL UNIQUE COLLATE NOCASE,
        password_hash TEXT NOT NULL,
        owner_name TEXT,
        email TEXT COLLATE NOCASE,
        email_verified INTEGER NOT NULL DEFAULT 0,
        catalog_setup_status TEXT NOT NULL DEFAULT 'pending_m3u',
        is_guest INTEGER NOT NULL DEFAULT 0,
        max_profiles INTEGER NOT NULL DEFAULT 5,
        reject_refresh INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL))"));
    exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS accounts_email ON accounts(email) "
                        "WHERE email IS NOT NULL"));
    exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS profiles (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        avatar_url TEXT,
        position INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL))"));
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS profiles_account ON profiles(account_id)"));
    // Tokens are stored as SHA-256 digests only; `family` groups the tokens of
    // one sign-in so that a rotation or a profile choice can retire them.
    exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS tokens (
        token_hash TEXT PRIMARY KEY,
        kind TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        profile_id INTEGER REFERENCES profiles(id) ON DELETE CASCADE,
        family TEXT NOT NULL,
        device_id TEXT,
        expires_at INTEGER NOT NULL))"));
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS tokens_account ON tokens(account_id)"));
    exec(QStringLiteral("CREATE INDEX IF NOT EXISTS tokens_family ON tokens(family)"));
    // At most one pending e-mail validation code per account. The code is
    // kept as issued: the test-only control call reads it back.
    exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS email_codes (
        account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
        code TEXT NOT NULL,
        expires_at INTEGER NOT NULL,
        wrong_tries INTEGER NOT NULL DEFAULT 0))"));
    tx.commit();
    return true;
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &bindings)
{
    QSqlQuery query(m_db);
    if (!query.prepare(sql)) {
        qCWarning(lcDb).noquote() << "prepare failed:" << query.lastError().text() << "in" << sql;
        throw RequestError(500, QStringLiteral("Erro interno do servidor."));
    }
    // Values bind in list order, the first to the first "?".
    for (const QVariant &value : bindings)
        query.addBindValue(value);
    if (!query.exec()) {
        qCWarning(lcDb).noquote() << "statement failed:" << query.lastError().text() << "in" << sql;
        throw RequestError(500, QStringLiteral("Erro interno do servidor."));
    }
    return query;
}

QVariant Database::scalar(const QString &sql, const QVariantList &bindings)
{
    QSqlQuery query = exec(sql, bindings);
    if (!query.next())
        return {};
    return query.value(0);
}

// Only the instance that finds the depth at 0 begins a real transaction; the ones inside it just
// count.
Database::Transaction::Transaction(Database &db)
    : m_db(db)
    , m_outermost(db.m_transactionDepth == 0)
{
    ++m_db.m_transactionDepth;
    if (m_outermost && !m_db.m_db.transaction()) {
        // A constructor that throws gets no destructor call, so the depth is taken back here;
        // otherwise later transactions would think themselves nested and never begin.
        --m_db.m_transactionDepth;
        qCWarning(lcDb).noquote() << "begin failed:" << m_db.m_db.lastError().text();
        throw RequestError(500, QStringLiteral("Erro interno do servidor."));
    }
}

Database::Transaction::~Transaction()
{
    --m_db.m_transactionDepth;
    // Runs on early returns and exceptions alike. An inner instance rolls back nothing itself: its
    // statements share the fate of the outermost one.
    if (m_outermost && !m_done)
        m_db.m_db.rollback();
}

void Database::Transaction::commit()
{
    // Set before the attempt, because a failed commit rolls back below and the destructor must not
    // do so again.
    m_done = true;
    if (!m_outermost)
        return;
    if (!m_db.m_db.commit()) {
        qCWarning(lcDb).noquote() << "commit failed:" << m_db.m_db.lastError().text();
        m_db.m_db.rollback();
        throw RequestError(500, QStringLiteral("Erro interno do servidor."));
    }
}

} // namespace telvora::standin
