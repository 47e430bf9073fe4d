#pragma once

#include <QString>

namespace telvora::standin {

class Database;
class Router;

// Where the generated media and images are kept. Several stand-ins may share
// one folder (tests, scripts/run): files are written under a temporary name
// and renamed when complete, and one process at a time generates the clips.
struct CatalogOptions {
    QString mediaCacheFolder; // empty: "<data folder>/media"
};

// Set once before registerCatalogEndpoints (main's command line).
void setCatalogOptions(const CatalogOptions &options);

// The catalog side of the backend: catalog_service_v1.php,
// favorites_service_v1.php, playback_service_v1.php, person_service_v1.php,
// tmdb_discovery_service_v1.php and import_service_v1.php over a per-account
// catalog seeded from the sample catalog, plus the generated images
// (/imagens/, /t/p/, /avatars/) and media (/media/) routes.
void registerCatalogEndpoints(Router &router, Database &db);

namespace catalog {
// The parts registerCatalogEndpoints puts together.
void registerBrowseEndpoints(Router &router, Database &db);
void registerActivityEndpoints(Router &router, Database &db);
void registerDiscoveryEndpoints(Router &router, Database &db);
void registerImportEndpoints(Router &router, Database &db);
void registerImageRoutes(Router &router, const QString &cacheFolder);
void registerMediaRoutes(Router &router, const QString &cacheFolder);
} // namespace catalog

} // namespace telvora::standin
