#pragma once

#include "model/AuthSessionModel.h"
#include "service/session/SessionStorageService.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

// The one holder of the signed-in session for the whole program, and the only
// writer of session.json (through its SessionStorageService). Lives until the
// program ends; UI thread only.
//
// Sign-out generation: every clear() advances generation(). An operation that
// read the generation before it went to the server saves its result with
// saveIfCurrent(), so an answer that arrives after a sign-out neither signs
// the user back in nor rewrites session.json. A restore that ends after a
// clear() (or dropRunningRestores()) is dropped the same way.
class SessaoService
{
public:
    static SessaoService &instance();

    const std::optional<AuthSessionModel> &session() const { return m_session; }
    quint64 generation() const { return m_generation; }

    // Sets the session first, then writes the file; completes once written.
    // Throws what the store throws.
    QCoro::Task<> save(AuthSessionModel session);
    // As save(), but only while no clear() has come since `generation` was
    // read; false when the session was dropped instead (nothing is set or
    // written then).
    QCoro::Task<bool> saveIfCurrent(AuthSessionModel session, quint64 generation);

    // Reads the file; on success sets the session to what it holds (none for
    // no stored session) and returns it. A read failure is thrown and the held
    // session is kept.
    QCoro::Task<std::optional<AuthSessionModel>> restore();

    // True while the store waits for the key of the stored tokens (see
    // SessionStorageService::isWaitingForKey).
    bool isWaitingForKey() const { return m_storage->isWaitingForKey(); }
    // Restores still running drop their result when they end, as after a
    // clear(), but the file and the held session stay as they are: for a
    // caller that stopped waiting and went on without the stored session.
    void dropRunningRestores() { ++m_restoreGeneration; }

    // Drops the session, then deletes the file (a delete failure is thrown).
    QCoro::Task<> clear();

    // The store behind the file. Tests put in a slow or failing one; nullptr
    // puts back the file store. Operations already running keep the store
    // they started with.
    void setStorage(std::shared_ptr<SessionStorageService> storage);
    std::shared_ptr<SessionStorageService> storage() const { return m_storage; }

private:
    SessaoService();

    std::shared_ptr<SessionStorageService> m_storage;
    std::optional<AuthSessionModel> m_session;
    quint64 m_generation = 0;
    quint64 m_restoreGeneration = 0;
};

} // namespace telvora
