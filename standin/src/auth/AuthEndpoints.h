#pragma once

namespace telvora::standin {

class Database;
class Router;

// The backend file every authentication call goes to.
inline constexpr auto authFile = "auth_service_v1.php";

// Sign-in, registration, token refresh and profile choice on
// auth_service_v1.php: player_auth_login, player_auth_register,
// player_auth_refresh and player_perfil_selecionar.
void registerAuthEndpoints(Router &router, Database &db);

} // namespace telvora::standin
