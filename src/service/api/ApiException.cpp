#include "service/api/ApiException.h"

namespace telvora {

QString errorText(const std::exception &error)
{
    return Failure::of(error).message();
}

QString errorText(std::exception_ptr error)
{
    return Failure::of(error).message();
}

QString apiMessage::requestFailed(int statusCode)
{
    return QStringLiteral("Falha na requisicao. Codigo %1.").arg(statusCode);
}

} // namespace telvora
