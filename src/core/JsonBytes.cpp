#include "core/JsonBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace telvora {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end is an error too, instead of
    // being held back for more input.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

JsonBytes readJsonBytes(const QByteArray &bytes)
{
    if (!strictUtf8(bytes)) {
        JsonBytes result;
        result.status = JsonBytes::Status::notUtf8;
        result.error.error = QJsonParseError::IllegalUTF8String;
        return result;
    }
    return readJsonUtf8(bytes);
}

JsonBytes readJsonUtf8(const QByteArray &bytes)
{
    JsonBytes result;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &result.error);
    if (result.error.error == QJsonParseError::NoError) {
        result.status = JsonBytes::Status::value;
        result.value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        return result;
    }
    // A bare scalar is read as the only element of an array; text that is no
    // single JSON value keeps the first reading's error.
    QJsonParseError wrappedError{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        result.status = JsonBytes::Status::value;
        result.value = wrapped.array().first();
        result.error = wrappedError;
    }
    return result;
}

} // namespace telvora
