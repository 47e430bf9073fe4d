#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace telvora::standin {

// The stand-in's SQLite file ("standin.sqlite" in the data folder) and the
// one connection to it. Lives for the whole run, on the one thread of the
// stand-in.
//
// Endpoint modules create their own tables with CREATE TABLE IF NOT EXISTS
// through exec() when they register, and seed them when those tables are
// empty.
class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when missing) the file in `dataFolder` and creates the
    // core tables. False with errorString() set when that fails.
    bool open(const QString &dataFolder);
    const QString &errorString() const { return m_error; }

    // True when this run created the file (nothing was seeded before).
    bool isNew() const { return m_new; }
    const QString &dataFolder() const { return m_folder; }

    // Runs one statement with positional "?" bindings. A failure is logged
    // (statement text only, never the bound values) and thrown as a
    // RequestError with HTTP 500, which the router answers as an error
    // envelope.
    QSqlQuery exec(const QString &sql, const QVariantList &bindings = {});
    // exec() and the first column of the first row; an invalid QVariant when
    // there is no row.
    QVariant scalar(const QString &sql, const QVariantList &bindings = {});

    QSqlDatabase &connection() { return m_db; }

    // Groups statements; rolls back unless commit() is called. A transaction
    // opened inside another joins it: only the outermost one commits.
    class Transaction
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        void commit();

    private:
        Database &m_db;
        bool m_outermost = false;
        bool m_done = false;
    };

private:
    bool createCoreSchema();

    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_folder;
    QString m_error;
    bool m_new = false;
    int m_transactionDepth = 0;
};

// Seconds since the epoch; token, code and row times use it.
qint64 nowSecs();
// Moves nowSecs() forward for the rest of the run (the test-only control
// call /__standin/advance_clock), so that tests reach an expiry without
// waiting for it.
void advanceClock(qint64 seconds);

} // namespace telvora::standin
