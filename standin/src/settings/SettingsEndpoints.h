#pragma once

namespace telvora::standin {

class Database;
class Router;

// The account settings on auth_service_v1.php, each with any access token
// of the account (with or without a chosen profile):
// player_conta_configuracoes (the account, its profiles and quota, the
// token's profile), player_conta_atualizar_identidade (login, owner name,
// e-mail), player_conta_email_validacao_enviar and
// player_conta_email_validacao_confirmar (a six-digit code, 900 s, five
// wrong tries) and player_conta_alterar_senha.
void registerSettingsEndpoints(Router &router, Database &db);

} // namespace telvora::standin
