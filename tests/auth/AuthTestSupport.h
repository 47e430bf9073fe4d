#pragma once

// Shared fixture of the authentication tests: a temporary data folder, the
// key file instead of a keyring, a fresh SessaoService, and helpers for the
// gateway's answers.

#include "core/AppConfig.h"
#include "model/AuthSessionModel.h"
#include "platform/TokenProtector.h"
#include "service/session/SessaoService.h"
#include "service/session/SessionStorageService.h"
#include "support/TaskRunner.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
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
        qunsetenv("APPDATA");
    }

    QString sessionFile() const { return m_dir->path() + QStringLiteral("/Telvora 2.0/session.json"); }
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
