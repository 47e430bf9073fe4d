#include "EndpointModules.h"

#include "auth/AuthEndpoints.h"
#include "catalog/CatalogEndpoints.h"
#include "playlist/PlaylistRoutes.h"
#include "settings/SettingsEndpoints.h"
#include "trakt/TraktEndpoints.h"

namespace telvora::standin {

// One line per module; a module creates its tables and seeds its data for
// the sample accounts inside its own registration function.
void registerEndpointModules(Router &router, Database &db)
{
    registerAuthEndpoints(router, db);
    registerSettingsEndpoints(router, db);
    registerCatalogEndpoints(router, db);
    registerPlaylistRoutes(router);
    registerTraktEndpoints(router, db);
}

} // namespace telvora::standin
