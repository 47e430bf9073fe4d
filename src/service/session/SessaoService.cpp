/*
 * Keeps the signed-in session in memory, mirrors it to disk through a storage object, and uses two
 * counters to tell whether a slow operation's result still counts. saveIfCurrent and restore
 * compare counter values taken earlier with the present ones, and clear advances the sign-out
 * counter before it touches the file. Work suspended at that moment therefore finds itself
 * outdated when it resumes.
 */
#include "service/session/SessaoService.h"

#include <QLoggingCategory>

namespace telvora {

namespace {
Q_LOGGING_CATEGORY(lcSession, "telvora.session")
} // namespace

SessaoService::SessaoService()
    : m_storage(std::make_shared<SessionStorageService>())
{
}

SessaoService &SessaoService::instance()
{
    static SessaoService holder;
    return holder;
}

void SessaoService::setStorage(std::shared_ptr<SessionStorageService> storage)
{
    m_storage = storage ? std::move(storage) : std::make_shared<SessionStorageService>();
}

QCoro::Task<> SessaoService::save(AuthSessionModel session)
{
    co_await saveIfCurrent(std::move(session), m_generation);
}

QCoro::Task<bool> SessaoService::saveIfCurrent(AuthSessionModel session, quint64 generation)
{
    if (generation != m_generation) {
        qCInfo(lcSession) << "session answer arrived after sign-out; dropped";
        co_return false;
    }
    m_session = session;
    // The local pointer keeps this store alive during the wait, even if setStorage replaces
    // m_storage.
    const auto storage = m_storage;
    // A named function, not a lambda inside the co_await: g++ 12 destroys the
    // captures of such a temporary once too often.
    std::function<bool()> stillCurrent = [this, generation] { return generation == m_generation; };
    const bool written = co_await storage->write(std::move(session), std::move(stillCurrent));
    if (!written)
        qCInfo(lcSession) << "signed out while the session was being written; file left alone";
    co_return written;
}

QCoro::Task<std::optional<AuthSessionModel>> SessaoService::restore()
{
    const quint64 generation = m_generation;
    const quint64 restoreGeneration = m_restoreGeneration;
    const auto storage = m_storage;
    std::optional<AuthSessionModel> stored = co_await storage->read();
    // If the read began at generation 3 and clear() made it 4 meanwhile, 3 != 4 and m_session
    // stays empty.
    if (generation != m_generation || restoreGeneration != m_restoreGeneration) {
        qCInfo(lcSession) << "stored session read after it was given up; dropped";
        co_return std::nullopt;
    }
    m_session = stored;
    co_return stored;
}

QCoro::Task<> SessaoService::clear()
{
    // Must come before the wait, so a write still protecting its tokens is refused by
    // stillCurrent.
    ++m_generation;
    m_session.reset();
    const auto storage = m_storage;
    co_await storage->clear();
}

} // namespace telvora
