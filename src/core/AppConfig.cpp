#include "core/AppConfig.h"

namespace telvora {

namespace {
AppConfig &storage()
{
    static AppConfig config = AppConfig::builtIn();
    return config;
}
} // namespace

QString AppConfig::apiUrl(const QString &file) const
{
    return backendBaseUrl + QStringLiteral("/telvora_2_0/api/") + file;
}

AppConfig AppConfig::builtIn()
{
    AppConfig c;
    c.backendBaseUrl = QStringLiteral(TELVORA_BACKEND_BASE_URL);
    c.updateBaseUrl = QStringLiteral(TELVORA_UPDATE_BASE_URL);
    c.avatarBaseUrl = QStringLiteral(TELVORA_AVATAR_BASE_URL);
    c.traktActivationUrl = QStringLiteral(TELVORA_TRAKT_ACTIVATION_URL);
    c.demoImageBaseUrl = QStringLiteral(TELVORA_DEMO_IMAGE_BASE_URL);
    c.version = QStringLiteral(TELVORA_VERSION);
    return c;
}

const AppConfig &AppConfig::current()
{
    return storage();
}

void AppConfig::setCurrent(const AppConfig &config)
{
    storage() = config;
}

} // namespace telvora
