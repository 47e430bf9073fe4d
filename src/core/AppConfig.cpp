/*
 * Keeps one process-wide set of service addresses, filled from the build's constants on first use
 * and replaced as a whole by setCurrent().
 */
#include "core/AppConfig.h"

#include "core/BuildSettings.h"

namespace telvora {

namespace {
AppConfig &storage()
{
    static AppConfig config = AppConfig::builtIn();
    return config;
}
} // namespace

// The parts are joined as they stand, so a base ending in a slash would give a double slash.
QString AppConfig::apiUrl(const QString &file) const
{
    return backendBaseUrl + QStringLiteral("/telvora_2_0/api/") + file;
}

AppConfig AppConfig::builtIn()
{
    AppConfig c;
    c.backendBaseUrl = QString::fromUtf8(build_settings::backendBaseUrl);
    c.updateBaseUrl = QString::fromUtf8(build_settings::updateBaseUrl);
    c.avatarBaseUrl = QString::fromUtf8(build_settings::avatarBaseUrl);
    c.traktActivationUrl = QString::fromUtf8(build_settings::traktActivationUrl);
    c.demoImageBaseUrl = QString::fromUtf8(build_settings::demoImageBaseUrl);
    c.version = QString::fromUtf8(build_settings::appVersion);
    return c;
}

const AppConfig &AppConfig::current()
{
    return storage();
}

void AppConfig::setCurrent(const AppConfig &config)
{
    // Assigns into the same object, so a reference obtained earlier from current() shows the new
    // values.
    storage() = config;
}

} // namespace telvora
