#pragma once

namespace telvora::standin {

class Database;
class Router;

// The backend file every authentication call goes to.
inline constexpr auto authFile = "auth_service_v1.php";

// Sign-in, registration, token refresh, profile choice and profile changes
// on auth_service_v1.php: player_auth_login, player_auth_register,
// player_auth_refresh, player_perfil_selecionar, player_perfil_criar,
// player_perfil_atualizar and player_perfil_excluir.
void registerAuthEndpoints(Router &router, Database &db);

} // namespace telvora::standin
