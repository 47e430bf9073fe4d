#include "service/api/ApiException.h"

#include "model/JsonReader.h"

namespace telvora {

ApiException::ApiException(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString errorText(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    if (const auto *parse = dynamic_cast<const ParseError *>(&error))
        return parse->message();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QString::fromLatin1(apiMessage::unexpectedFailure);
}

QString apiMessage::requestFailed(int statusCode)
{
    return QStringLiteral("Falha na requisicao. Codigo %1.").arg(statusCode);
}

} // namespace telvora
