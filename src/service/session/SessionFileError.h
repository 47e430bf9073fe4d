#pragma once

#include <QString>

#include <stdexcept>

namespace telvora {

// A file of the session store (session.json, device.json or their folder)
// could not be created, written, read or deleted. Its text is shown like any
// other failure's.
class SessionFileError : public std::runtime_error
{
public:
    explicit SessionFileError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

} // namespace telvora
