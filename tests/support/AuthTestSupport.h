#pragma once

// Shared fixture of the authentication tests: a temporary data folder, the
// key file instead of a keyring, a fresh SessaoService, and helpers for the
// gateway's answers.

#include "core/AppConfig.h"
#include "core/Clock.h"
#include "core/Failure.h"
#include "model/AuthSessionModel.h"
#include "model/JsonReader.h"
#include "platform/TokenProtector.h"
#include "service/api/ApiException.h"
#include "service/api/ApiService.h"
#include "service/session/SessaoService.h"
#include "service/session/SessionFileError.h"
#include "service/session/SessionStorageService.h"
#include "support/ScriptedHttpPeer.h"
#include "support/TaskRunner.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace telvora::test {

inline QByteArray envelope(const QByteArray &dados)
{
    return R"({"status":"success","message":"ok","dados":)" + dados + "}";
}

inline QByteArray businessError(const QByteArray &message)
{
    return R"({"status":"error","message":")" + message + R"(","dados":null})";
}

// The keys of a JSON object text in the order written.
inline QStringList keysInOrder(const QByteArray &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    QList<QPair<qsizetype, QString>> found;
    for (const QString &key : o.keys())
        found.append({body.indexOf("\"" + key.toUtf8() + "\":"), key});
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto &f : found)
        out.append(f.second);
    return out;
}

inline QJsonObject jsonObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

inline const QByteArray accountJson =
    R"({"id":7,"login":"maria","owner_name":"Maria","email":"m@example.com","email_verified":true,)"
    R"("catalog_setup_status":"ready"})";
inline const QByteArray profilesJson =
    R"([{"id":1,"account_id":7,"name":"Ana","avatar_url":null},{"id":2,"account_id":7,"name":"Bruno"}])";

inline AuthSessionModel storedSession(const QString &refreshToken = QStringLiteral("refresh-old"))
{
    AuthSessionModel s;
    s.accessToken = QStringLiteral("access-old");
    s.refreshToken = refreshToken;
    s.expiresIn = 600;
    s.account = AccountModel::fromJson(jsonObject(accountJson));
    const QJsonArray list = QJsonDocument::fromJson(profilesJson).array();
    for (const QJsonValue &v : list)
        s.profiles.append(ProfileModel::fromJson(v.toObject()));
    s.selectedProfile = s.profiles[1];
    s.sessionKind = refreshToken.isEmpty() ? AuthSessionModel::guest : AuthSessionModel::subscriber;
    return s;
}

// Something a test opens by hand; coroutines that co_await passage() wait
// until then.
class Gate
{
public:
    Gate() = default;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    struct Awaiter {
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> h) { gate->m_waiting.push_back(h); }
        void await_resume() const noexcept { }
    };
    Awaiter passage() { return Awaiter{this}; }

    void open()
    {
        m_open = true;
        for (auto h : std::exchange(m_waiting, {}))
            h.resume();
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// The file store, with a read that takes the file's content at once but
// answers only when the test opens the gate: a slow disk.
class SlowReadStorage : public SessionStorageService
{
public:
    Gate readGate;
    QCoro::Task<std::optional<AuthSessionModel>> read() override
    {
        auto stored = co_await SessionStorageService::read();
        co_await readGate.passage();
        co_return stored;
    }
};

// The file store, with a write that starts only when the test opens the gate
// (a keyring that answers slowly).
class SlowWriteStorage : public SessionStorageService
{
public:
    Gate writeGate;
    QCoro::Task<bool> write(AuthSessionModel session, std::function<bool()> stillWanted) override
    {
        co_await writeGate.passage();
        const bool written = co_await SessionStorageService::write(std::move(session),
                                                                   std::move(stillWanted));
        co_return written;
    }
};

// Throws the program's own exception for `kind`, carrying `message`
// (unexpected: an exception the program does not know, whose text must not
// be shown).
[[noreturn]] inline void throwFailure(Failure::Kind kind, const QString &message)
{
    using K = Failure::Kind;
    switch (kind) {
    case K::connection: throw ApiConnectionException(message);
    case K::contract: throw ApiContractException(message);
    case K::sessionExpired: throw ApiSessionExpiredException(message);
    case K::notFound: throw ApiNotFoundException(message);
    case K::server: throw ApiServerException(message);
    case K::business: throw ApiBusinessException(message);
    case K::request: throw ApiException(message);
    case K::parse: throw ParseError(message);
    case K::storage: throw SessionFileError(message);
    case K::keyUnavailable:
    case K::damagedSecret: throw platform::TokenProtectionError(kind, message.toUtf8().constData());
    case K::timeLimit: throw TypedError(kind, message);
    case K::unexpected: break;
    }
    throw std::runtime_error(message.toStdString());
}

// The file store, failing its reads or writes with a chosen failure; clear()
// deletes the file as usual.
class FailingStorage : public SessionStorageService
{
public:
    std::optional<Failure> readFailure;
    std::optional<Failure> writeFailure;

    QCoro::Task<std::optional<AuthSessionModel>> read() override
    {
        if (readFailure)
            throwFailure(readFailure->kind(), readFailure->message());
        auto stored = co_await SessionStorageService::read();
        co_return stored;
    }
    QCoro::Task<bool> write(AuthSessionModel session, std::function<bool()> stillWanted) override
    {
        if (writeFailure)
            throwFailure(writeFailure->kind(), writeFailure->message());
        const bool written = co_await SessionStorageService::write(std::move(session),
                                                                   std::move(stillWanted));
        co_return written;
    }
};

// The file store, whose reads begin only after `delayMs` on the program's
// clock: a slow disk before the wait for the token key.
class DelayedReadStorage : public SessionStorageService
{
public:
    explicit DelayedReadStorage(int delayMs)
        : m_delayMs(delayMs)
    {
    }
    QCoro::Task<std::optional<AuthSessionModel>> read() override
    {
        co_await delay(&m_owner, m_delayMs);
        auto stored = co_await SessionStorageService::read();
        co_return stored;
    }

private:
    int m_delayMs;
    QObject m_owner;
};

// How many requests the peer had received before a probe request, counted
// once the probe's answer is back. Requests leave in the order they are
// started, so one that an operation had started before the probe has arrived
// by then: a test that expects none needs no fixed wait.
inline int requestsBeforeProbe(ScriptedHttpPeer &peer)
{
    const QByteArray probeTarget = "/probe.php";
    peer.setFallback(ScriptedAnswer::json(200, envelope("{}")));
    const ApiService probe(peer.url(QString::fromLatin1(probeTarget)));
    test::runTask(probe.post(QStringLiteral("probe")));
    for (qsizetype i = 0; i < peer.requests().size(); ++i) {
        if (peer.requests()[i].target == probeTarget)
            return int(i);
    }
    return -1;
}

// Watches the log for a line containing `text`, while it lives.
class LogWatch
{
public:
    explicit LogWatch(QString text)
        : m_text(std::move(text))
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogWatch::handle);
    }
    ~LogWatch()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;

    bool seen() const { return m_seen; }
    // Every line written while the watch lives.
    const QStringList &lines() const { return m_lines; }

private:
    static LogWatch *&current()
    {
        static LogWatch *watch = nullptr;
        return watch;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogWatch *watch = current();
        if (watch)
            watch->m_lines.append(message);
        if (watch && message.contains(watch->m_text))
            watch->m_seen = true;
        if (watch && watch->m_previous)
            watch->m_previous(type, context, message);
    }

    QString m_text;
    bool m_seen = false;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

class AuthFixture
{
public:
    AuthFixture()
    {
        platform::TokenProtector::setKeyringEnabled(false);
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_dir->path().toLocal8Bit());
        SessaoService::instance().setStorage(nullptr);
        test::runTask(SessaoService::instance().clear());
    }
    ~AuthFixture()
    {
        SessaoService::instance().setStorage(nullptr);
        test::runTask(SessaoService::instance().clear());
        platform::TokenProtector::setKeyring(nullptr);
        platform::TokenProtector::setKeyringEnabled(false);
        qunsetenv("APPDATA");
    }

    QString sessionFile() const { return m_dir->path() + QStringLiteral("/Telvora 2.0/session.json"); }
    // Writes `session` to session.json as a start before this one left it.
    void storeOnDisk(const AuthSessionModel &session) const
    {
        test::runTask(SessionStorageService().write(session));
    }
    QByteArray sessionBytes() const
    {
        QFile f(sessionFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What a fresh start would restore from the file.
    std::optional<AuthSessionModel> onDisk() const { return test::runTask(SessionStorageService().read()); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Points the backend at `baseUrl` for the life of this object.
class BackendAt
{
public:
    explicit BackendAt(const QString &baseUrl)
        : m_previous(AppConfig::current())
    {
        AppConfig config = m_previous;
        config.backendBaseUrl = baseUrl;
        AppConfig::setCurrent(config);
    }
    ~BackendAt() { AppConfig::setCurrent(m_previous); }

private:
    AppConfig m_previous;
};

} // namespace telvora::test
