#pragma once

#include "core/AppConfig.h"
#include "support/ScriptedHttpPeer.h"
#include "support/TaskRunner.h"

#include <QByteArray>
#include <QTest>

#include <QCoroTask>

#include <QEventLoop>

#include <exception>
#include <memory>
#include <optional>

namespace telvora::test {

// A gateway envelope of success around `dados` (JSON text).
inline QByteArray success(const QByteArray &dados)
{
    return R"({"status":"success","message":"","dados":)" + dados + "}";
}

// Points the backend at a fresh scripted peer for one test and puts the
// configuration back afterwards. Services must be created after start().
class ServiceFixture
{
public:
    void start()
    {
        m_peer = std::make_unique<ScriptedHttpPeer>();
        QVERIFY(m_peer->isListening());
        AppConfig config = AppConfig::builtIn();
        config.backendBaseUrl = m_peer->baseUrl();
        AppConfig::setCurrent(config);
    }
    void stop()
    {
        m_peer.reset();
        AppConfig::setCurrent(AppConfig::builtIn());
    }

    ScriptedHttpPeer &peer() { return *m_peer; }
    void answer(const QByteArray &dados) { m_peer->enqueue(ScriptedAnswer::json(200, success(dados))); }

private:
    std::unique_ptr<ScriptedHttpPeer> m_peer;
};

} // namespace telvora::test
