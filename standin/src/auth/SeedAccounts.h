#pragma once

#include <QString>

#include <optional>

namespace telvora::standin {

class Database;

// The sample accounts of a new data folder, one per branch of the client's
// session gate. Other modules seed their data for these logins.
namespace seed {
// Subscriber, catalog ready, three profiles (the account scripts/run offers).
inline constexpr auto demoLogin = "demo";
inline constexpr auto demoPassword = "demo1234";
// Subscriber, catalog ready, exactly one profile.
inline constexpr auto oneProfileLogin = "um_perfil";
inline constexpr auto oneProfilePassword = "umperfil1234";
// Subscriber, catalog ready, five profiles (the whole quota).
inline constexpr auto fiveProfilesLogin = "cinco_perfis";
inline constexpr auto fiveProfilesPassword = "cinco1234";
// Guest: signs in without a refresh token, no profiles, catalog pending.
inline constexpr auto guestLogin = "convidado";
inline constexpr auto guestPassword = "convidado1234";
// Subscriber whose catalog still waits for its playlist; one profile.
inline constexpr auto pendingLogin = "pendente";
inline constexpr auto pendingPassword = "pendente1234";
// Subscriber, catalog ready, two profiles; every refresh token of it is
// refused, as if its sign-in had expired on the server.
inline constexpr auto expiredLogin = "expirada";
inline constexpr auto expiredPassword = "expirada1234";
// Subscriber, catalog ready, one profile, and a catalog of 2,400 movies: the
// home's grid measured with thousands of titles loaded.
inline constexpr auto largeLogin = "grande";
inline constexpr auto largePassword = "grande1234";
// Subscriber, catalog ready (the sample catalog), one profile, whose first
// import was interrupted: its last job, of origin "onboarding_initial",
// failed while importing and is recoverable, and resuming it finishes. The
// home's recovery overlay.
inline constexpr auto recoveryLogin = "recuperacao";
inline constexpr auto recoveryPassword = "recuperacao1234";

// The avatar a seeded profile (or a profile created later) at `index` of its
// account's list gets: a "/avatars/<style>/png?seed=<login>-<name>&size=96"
// path, or none for every third profile.
std::optional<QString> avatarPath(const QString &login, const QString &name, int index);
} // namespace seed

// Creates the accounts above (call once, on a new database).
void seedAccounts(Database &db);

} // namespace telvora::standin
