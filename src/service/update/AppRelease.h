#pragma once

#include <QString>

namespace telvora {

// The release this build is, as the build gives it (the top CMakeLists.txt
// names it once): what the update check compares the manifest with, and the
// publisher whose signature an installer must carry on Windows.
struct AppRelease {
    QString appId;   // "telvora"
    QString version; // "0.8.0"
    QString channel; // "alpha"
    // Signer of the installers (the certificate's name), TELVORA_UPDATE_SIGNER;
    // empty: no installer passes the Windows signature check.
    QString signer;

    static AppRelease builtIn();
};

} // namespace telvora
