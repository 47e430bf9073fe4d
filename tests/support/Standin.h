#pragma once

#include "core/AppConfig.h"
#include "auth/SeedAccounts.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace telvora::test {

// The stand-in's sample accounts (seeded in every new data folder): its own
// constants, so tests and stand-in cannot disagree.
namespace standin_seed = telvora::standin::seed;

// A scripted misbehaviour of the stand-in for one gateway endpoint (`file`
// plus `endpoint`; an empty endpoint covers the whole file) or one other
// path. Unset fields leave that part of the answer alone.
struct StandinFault {
    QString file;
    QString endpoint;
    QString path;
    int delayMs = 0;                // wait before answering
    std::optional<int> status;      // replaces the HTTP status
    std::optional<QByteArray> body; // replaces the body (sent as raw bytes)
    bool drop = false;              // close the connection without answering
    int times = 0;                  // requests it applies to; 0 = until reset()

    QJsonObject toJson() const;
};

// One HTTP exchange made by Standin's blocking helpers.
struct StandinReply {
    int httpStatus = 0;   // 0 when no HTTP answer arrived
    QString networkError; // empty when an HTTP answer arrived
    QByteArray body;
    QJsonObject envelope; // the body when it is a JSON object

    bool isSuccess() const;    // envelope status "success"
    QString message() const;   // envelope message
    QJsonObject dados() const; // envelope dados (empty when null)
};

// Runs the backend stand-in (TELVORA_STANDIN_BINARY) for the life of this
// object: a fresh data folder, a free port on 127.0.0.1, the fault switch on,
// and AppConfig::current() pointed at it (the previous configuration comes
// back on destruction). The process ends with this object, and by itself
// when the test process dies.
//
// The helpers below block, spinning a local event loop until the answer
// arrives, so other queued work of the test may run meanwhile. Use them for
// setup and checks, not inside code under test.
//
//     test::Standin standin;
//     QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
//     standin.setFault({.file = "catalog_service_v1.php", .status = 500});
class Standin
{
public:
    struct Options {
        bool enableFaults = true;
        bool installConfig = true;  // AppConfig::setCurrent with this stand-in
        QString dataDir;            // reuse a folder; empty: a new temporary one
        QStringList extraArguments; // e.g. {"--access-ttl", "120"}
        // Generated media and images (--media-cache). Empty: the folder in
        // TELVORA_STANDIN_MEDIA_CACHE, else "media-cache" beside the stand-in
        // binary, which every test of one build tree shares, so the clips
        // are made once.
        QString mediaCache;
        int startTimeoutMs = 15000;
    };

    Standin();
    explicit Standin(const Options &options);
    ~Standin();
    Standin(const Standin &) = delete;
    Standin &operator=(const Standin &) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    QString baseUrl() const;                   // "http://127.0.0.1:<port>"
    QString apiUrl(const QString &file) const; // baseUrl + "/telvora_2_0/api/" + file
    QString dataDir() const { return m_dataDir; }

    // POSTs `body` as JSON to `baseUrl() + path` (bearer token when not empty).
    StandinReply postJson(const QString &path, const QJsonObject &body, const QString &bearerToken = {},
                          int timeoutMs = 10000) const;
    // POSTs raw bytes to any path.
    StandinReply postRaw(const QString &path, const QByteArray &body, const QString &bearerToken = {},
                         int timeoutMs = 10000) const;
    // Any method ("GET", "PUT", ...) with raw bytes to any path.
    StandinReply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                      const QString &bearerToken = {}, int timeoutMs = 10000) const;
    // A gateway call: {"endpoint": endpoint, ...params} to `file`.
    StandinReply call(const QString &file, const QString &endpoint, const QJsonObject &params = {},
                      const QString &bearerToken = {}) const;
    // player_auth_login with deviceKeys(); the answer's dados on success.
    StandinReply login(const QString &login, const QString &password) const;

    // A fixed device identity for authentication calls made by tests.
    static QJsonObject deviceKeys();

    // Fault switch (needs Options::enableFaults). False when the call failed.
    bool setFault(const StandinFault &fault) const;
    bool reset() const;
    // Puts every token of `login` of `kind` ("access", "refresh" or "all")
    // past its time; returns how many, or -1 when the call failed.
    int expireTokens(const QString &login, const QString &kind = QStringLiteral("all")) const;
    // The pending e-mail validation code of `login` (the one the stand-in
    // would have mailed); empty when it has none or the call failed.
    QString emailCode(const QString &login) const;
    // Moves the stand-in's clock `seconds` ahead for the rest of its run.
    bool advanceClock(int seconds) const;

    // The simulated Trakt: confirms a pending device code as a person on its
    // site would; sets whether Trakt is set up at all; makes the next import
    // step fail; every review row `login`'s profiles sent, in order
    // ([{"id", "how", "profile_id"}], none when the call failed). False when
    // the call failed.
    bool traktAuthorize(const QString &userCode) const;
    bool setTraktConfigured(bool configured) const;
    bool failNextTraktImport() const;
    std::optional<QJsonArray> traktSent(const QString &login) const;

    // Ends the process now (the destructor does it otherwise).
    void stop();

private:
    bool start(const Options &options);

    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QProcess> m_process;
    QString m_dataDir;
    QString m_error;
    quint16 m_port = 0;
    std::optional<AppConfig> m_previousConfig;
};

} // namespace telvora::test
