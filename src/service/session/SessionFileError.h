#pragma once

#include "core/Failure.h"

#include <QString>

namespace telvora {

// A file of the session store (session.json, device.json or their folder)
// could not be created, written, read or deleted. Its text is shown like any
// other failure's.
class SessionFileError : public TypedError
{
public:
    explicit SessionFileError(QString message)
        : TypedError(Failure::Kind::storage, std::move(message))
    {
    }
};

} // namespace telvora
