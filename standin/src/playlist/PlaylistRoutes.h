#pragma once

namespace telvora::standin {

class Router;

// The playlist server beside the backend, on the same port: what a user's
// playlist host and panel answer, for the client's link probe and for import
// tests. Raw GET routes under /lista/ (plain M3U links, one behaviour each)
// and /painel/, /painel-html/, /painel-trava/ (a panel's get.php and
// player_api.php). The table is in the stand-in's README.
void registerPlaylistRoutes(Router &router);

} // namespace telvora::standin
