/*
 * Turns whatever was thrown into a Failure: a TypedError hands over its own, anything else becomes
 * the generic unexpected one.
 */
#include "core/Failure.h"

#include <QLoggingCategory>

#include <typeinfo>

namespace telvora {

namespace {
Q_LOGGING_CATEGORY(lcFailure, "telvora.failure")
}

Failure::Failure(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
{
}

Failure Failure::of(const std::exception &error)
{
    if (const auto *typed = dynamic_cast<const TypedError *>(&error))
        return typed->failure();
    // Only the type reaches the log: an unknown error's text may carry data.
    qCWarning(lcFailure) << "unexpected failure:" << typeid(error).name();
    return Failure(Kind::unexpected, QString::fromLatin1(unexpectedFailureText));
}

Failure Failure::of(std::exception_ptr error)
{
    try {
        // Rethrowing a null pointer is not allowed; null skips to the generic failure without a
        // log entry.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return of(e);
    } catch (...) {
        qCWarning(lcFailure) << "unexpected failure that is no exception";
    }
    return Failure(Kind::unexpected, QString::fromLatin1(unexpectedFailureText));
}

// The UTF-8 copy is made from the member, since the parameter has been moved from, and is stored
// so that the pointer from what() lives as long as the exception.
TypedError::TypedError(Failure::Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

} // namespace telvora
