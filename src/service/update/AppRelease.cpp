#include "service/update/AppRelease.h"

namespace telvora {

AppRelease AppRelease::builtIn()
{
    return AppRelease{QStringLiteral(TELVORA_APP_ID), QStringLiteral(TELVORA_APP_VERSION),
                      QStringLiteral(TELVORA_UPDATE_CHANNEL), QStringLiteral(TELVORA_UPDATE_SIGNER)};
}

} // namespace telvora
