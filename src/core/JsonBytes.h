#pragma once

#include <QByteArray>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace telvora {

// Bytes read as strict UTF-8: an invalid sequence, or one cut off at the end,
// is refused instead of being replaced. An initial byte-order mark stays in
// the text.
std::optional<QString> strictUtf8(const QByteArray &bytes);

// What a run of outside bytes (an answer's body, a stored file, a receiver's
// message) holds as JSON.
struct JsonBytes {
    enum class Status {
        value,   // one JSON value, in `value`
        notUtf8, // the bytes are no strict UTF-8; `error` says so
        notJson, // UTF-8 that is no single JSON value; `error` has Qt's reason
    };
    Status status = Status::notJson;
    QJsonValue value;
    QJsonParseError error{};

    bool isObject() const { return status == Status::value && value.isObject(); }
    bool isDocument() const { return status == Status::value && (value.isObject() || value.isArray()); }
};

// Strict UTF-8, then one JSON value: an object, an array or a bare scalar
// ("1", "\"x\"", "true"). Qt's document reader refuses the bare scalar, which
// is still JSON; callers that need an object or an array say so themselves.
JsonBytes readJsonBytes(const QByteArray &bytes);
// The same for bytes known to be UTF-8 already (a QString's toUtf8()), read
// without checking them again.
JsonBytes readJsonUtf8(const QByteArray &utf8);

} // namespace telvora
