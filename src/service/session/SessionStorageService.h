#pragma once

#include "model/AuthSessionModel.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace telvora {

// Reads and writes session.json: the session's toJson with both tokens in
// protected form (standard Base64 of the protected bytes, empty tokens as
// empty text) and "tokens_protected": true as the last key. Holds no state.
// Virtual so that tests can put a slow or failing store into SessaoService.
class SessionStorageService
{
public:
    // A bigger session.json is none of ours: it counts as damaged.
    static constexpr qsizetype maxFileBytes = 1024 * 1024;

    virtual ~SessionStorageService();

    // None for a missing file or one of blanks only. Throws ParseError for a
    // file that is no JSON object, breaks the model's rules or exceeds
    // maxFileBytes, platform::TokenProtectionError for tokens that cannot be
    // unprotected (keyUnavailable when the key may come later, damagedSecret
    // when they can never be read) and SessionFileError when the file cannot
    // be read. A file without "tokens_protected" (written before protection)
    // has its tokens in clear.
    virtual QCoro::Task<std::optional<AuthSessionModel>> read();

    // True while a read or write waits for the key that protects the tokens
    // (a desktop keyring that may be showing an unlock prompt).
    virtual bool isWaitingForKey() const;

    // Replaces the whole file atomically (a crash mid-write keeps the old
    // one), owner-only (0600 on POSIX), flushed to disk. `stillWanted`, when
    // given, is asked once the tokens are protected, just before the file is
    // replaced: false leaves the file alone and the task returns false.
    // Throws on failure.
    virtual QCoro::Task<bool> write(AuthSessionModel session, std::function<bool()> stillWanted = {});

    // Deletes the file when it exists. Throws SessionFileError on failure.
    virtual QCoro::Task<> clear();

    // session.json in the data folder; creates the folder (owner-only) when
    // missing and throws SessionFileError when it cannot.
    static QString sessionFile();
};

} // namespace telvora
