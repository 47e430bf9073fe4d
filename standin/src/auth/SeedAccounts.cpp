/*
 * Fills a database with a fixed table of sample accounts and works out the avatar path of a
 * profile. seedAccounts turns each table row into a NewAccount, stores it, and hangs the row's
 * profiles on the id it gets back, all in one transaction. avatarPath depends only on login, name
 * and position, and profile creation in the authentication endpoints uses it too, so seeded and
 * later profiles follow one pattern.
 */
#include "auth/SeedAccounts.h"

#include "core/AccountStore.h"
#include "core/Crypto.h"
#include "core/Database.h"

#include <QStringList>
#include <QUrl>

namespace telvora::standin {

namespace {
// The table fills this by position, so a field added or moved here must be added or moved in every
// row.
struct SeedAccount {
    const char *login;
    const char *password;
    const char *ownerName;
    const char *email;
    bool emailVerified;
    const char *catalogStatus;
    bool guest;
    // Makes the refresh endpoint answer 401 for this account.
    bool rejectRefresh;
    // The order counts: a name's position is the index avatarPath receives.
    QStringList profiles;
};
} // namespace

// Profiles alternate between an avatar address and none, so both looks of a
// profile card exist; "/..." addresses are answered on this server's origin.
std::optional<QString> seed::avatarPath(const QString &login, const QString &name, int index)
{
    static const char *styles[] = {"adventurer", "personas", "bottts", "fun-emoji", "thumbs"};
    // Positions 0 and 1 get an address, 2 gets none, then 3 and 4 get one and 5 gets none.
    if (index % 3 == 2)
        return std::nullopt;
    // Percent-encoded, so that a name with "&" or "#" stays inside the seed
    // (the seeded names are plain and read as written).
    const QString seedText = login + QLatin1Char('-')
        + QString(name).replace(QLatin1Char(' '), QLatin1Char('-'));
    // Login "demo" with "Ana" at position 0 gives "/avatars/adventurer/png?seed=demo-Ana&size=96".
    // Both placeholders are filled in one pass, so an encoded "%23" in the seed is not mistaken
    // for a placeholder.
    return QStringLiteral("/avatars/%1/png?seed=%2&size=96")
        .arg(QLatin1String(styles[index % 5]), QString::fromLatin1(QUrl::toPercentEncoding(seedText)));
}

void seedAccounts(Database &db)
{
    const QList<SeedAccount> accounts = {
        {seed::demoLogin,
         seed::demoPassword,
         "Conta Demonstracao",
         "demo@telvora.test",
         true,
         "ready",
         false,
         false,
         {"Ana", "Bruno", "Infantil"}},
        {seed::oneProfileLogin,
         seed::oneProfilePassword,
         "Carla Souza",
         "carla@telvora.test",
         false,
         "ready",
         false,
         false,
         {"Carla"}},
        {seed::fiveProfilesLogin,
         seed::fiveProfilesPassword,
         "Familia Lima",
         "lima@telvora.test",
         true,
         "ready",
         false,
         false,
         {"Pai", "Mae", "Joao", "Maria", "Visitas"}},
        {seed::guestLogin,
         seed::guestPassword,
         "Convidado Teste",
         "convidado@telvora.test",
         false,
         "pending_m3u",
         true,
         false,
         {}},
        {seed::pendingLogin,
         seed::pendingPassword,
         "Paula Pendente",
         "paula@telvora.test",
         true,
         "pending_m3u",
         false,
         false,
         {"Paula"}},
        {seed::expiredLogin,
         seed::expiredPassword,
         "Sessao Expirada",
         "expirada@telvora.test",
         true,
         "ready",
         false,
         true,
         {"Eva", "Davi"}},
        {seed::largeLogin,
         seed::largePassword,
         "Catalogo Grande",
         "grande@telvora.test",
         true,
         "ready",
         false,
         false,
         {"Grande"}},
        {seed::recoveryLogin,
         seed::recoveryPassword,
         "Rita Recuperacao",
         "recuperacao@telvora.test",
         true,
         "ready",
         false,
         false,
         {"Rita"}},
    };

    AccountStore store(db);
    // One transaction for the whole table, so a failure halfway does not leave some of the
    // accounts behind.
    Database::Transaction tx(db);
    for (const SeedAccount &a : accounts) {
        NewAccount row;
        // The table's text is read as Latin-1, so it has to stay plain ASCII; an accented letter
        // saved as UTF-8 would turn into two wrong characters.
        row.login = QString::fromLatin1(a.login);
        // Login checks these hashes with the same crypto::verifyPassword as those made by
        // hashPassword, so both forms must stay acceptable to it.
        row.passwordHash = crypto::hashPasswordCheap(QString::fromLatin1(a.password));
        row.ownerName = QString::fromLatin1(a.ownerName);
        row.email = QString::fromLatin1(a.email);
        row.emailVerified = a.emailVerified;
        row.catalogSetupStatus = QString::fromLatin1(a.catalogStatus);
        row.isGuest = a.guest;
        row.rejectRefresh = a.rejectRefresh;
        const qint64 id = store.create(row);
        // Needs the id from create, so the account comes first. A guest's empty list adds nothing.
        for (int i = 0; i < a.profiles.size(); ++i)
            store.addProfile(id, a.profiles[i], seed::avatarPath(row.login, a.profiles[i], i));
    }
    tx.commit();
}

} // namespace telvora::standin
