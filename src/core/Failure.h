#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <exception>

namespace telvora {

// Why an operation failed, as it travels from the first catch up to the
// screen: the kind, which code decides by, and the message, the text users
// read exactly as the failure gave it. Controllers keep one in their error
// field; screens show its message.
class Failure
{
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    enum class Kind {
        // The gateway's kinds, one per exception type.
        connection,     // no connection, or no answer within the time-out
        contract,       // the answer broke the envelope's rules
        sessionExpired, // HTTP 401 or 403
        notFound,       // HTTP 404
        server,         // HTTP 500 and above
        business,       // the server's own error message
        request,        // any other gateway failure (plain ApiException)
        // Beyond the gateway.
        parse,          // an answer's data broke a model's rules
        timeLimit,      // a controller stopped waiting for an operation
        storage,        // a local file could not be read, written or deleted
        keyUnavailable, // the key that protects stored secrets cannot be had now
        damagedSecret,  // stored secrets that can never be read back
        unexpected,     // anything else
    };
    Q_ENUM(Kind)

    Failure() = default;
    Failure(Kind kind, QString message);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

    // The failure an exception carries: a TypedError's own; anything else is
    // unexpected, logged, and shown with the generic text.
    static Failure of(std::exception_ptr error);
    static Failure of(const std::exception &error);

    bool operator==(const Failure &) const = default;

private:
    Kind m_kind = Kind::unexpected;
    QString m_message;
};

// The base of every exception the program throws on purpose: it knows its
// failure. what() is the message in UTF-8.
class TypedError : public std::exception
{
public:
    TypedError(Failure::Kind kind, QString message);

    Failure failure() const { return Failure(m_kind, m_message); }
    Failure::Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Failure::Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// The text shown for a failure nothing more is known of.
inline constexpr char unexpectedFailureText[] = "Ocorreu um erro inesperado no aplicativo.";

} // namespace telvora

Q_DECLARE_METATYPE(telvora::Failure)
