#pragma once

// The values this build was configured with (see cmake/BuildSettings.cmake).
// Read them through AppConfig and AppRelease; tests replace AppConfig's.
namespace telvora::build_settings {

extern const char *const backendBaseUrl;     // scheme, host and port of the backend
extern const char *const updateBaseUrl;      // base of the update manifest
extern const char *const avatarBaseUrl;      // avatar image service, ends with a slash
extern const char *const traktActivationUrl; // Trakt's device activation page
extern const char *const demoImageBaseUrl;   // image host of the pre-home demo catalogue
extern const char *const appId;              // the release this build is
extern const char *const appVersion;
extern const char *const updateChannel;
extern const char *const updateSigner;       // signer of the installers; empty: none

} // namespace telvora::build_settings
