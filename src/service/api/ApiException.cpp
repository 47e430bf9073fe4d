/*
 * Builds the text for a bare HTTP status: 400 ends in "Codigo 400."
 */
#include "service/api/ApiException.h"

namespace telvora {

QString apiMessage::requestFailed(int statusCode)
{
    return QStringLiteral("Falha na requisicao. Codigo %1.").arg(statusCode);
}

} // namespace telvora
