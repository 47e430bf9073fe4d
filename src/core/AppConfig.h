#pragma once

#include <QString>
#include <QUrl>

namespace telvora {

// The build's addresses of the outside services, read through one value.
// The app uses the built-in values; tests replace them with setCurrent() (for
// example to point the backend at a stand-in on a free port).
struct AppConfig {
    QString backendBaseUrl;     // scheme, host and port of the backend
    QString updateBaseUrl;      // base of "/telvora_updates/update.json"
    QString avatarBaseUrl;      // avatar image service, ends with a slash
    QString traktActivationUrl; // Trakt's device activation page
    QString demoImageBaseUrl;   // image host of the pre-home demo catalogue
    QString version;            // current version of the program

    // Address of one backend service file, e.g. "auth_service_v1.php".
    QString apiUrl(const QString &file) const;

    static AppConfig builtIn();
    static const AppConfig &current();
    static void setCurrent(const AppConfig &config);
};

} // namespace telvora
