#pragma once

namespace telvora::standin {

class Database;
class Router;

// The backend file of every Trakt call.
inline constexpr auto traktFile = "trakt_service_v1.php";

// The backend's Trakt endpoints on trakt_service_v1.php over a simulated
// Trakt, each acting on the profile of the caller's access token: the link
// (trakt_status, trakt_start, trakt_complete, trakt_disconnect), the
// watched-history import (trakt_import_watched_start, _process_next,
// _status) and the review of its matches (trakt_reconciliation_list, _send,
// _ignore, _send_page). Also the simulated Trakt site's activation page,
// GET and POST /trakt/activate, where a person confirms a device code.
void registerTraktEndpoints(Router &router, Database &db);

// The test-only control calls of the simulated Trakt (only with
// --enable-faults): /__standin/trakt_authorize, /__standin/trakt_configured,
// /__standin/trakt_fail_next_import and /__standin/trakt_sent.
void registerTraktControls(Router &router, Database &db);

} // namespace telvora::standin
