#include "catalog/CatalogEndpoints.h"

#include "auth/SeedAccounts.h"
#include "catalog/CatalogStore.h"
#include "core/AccountStore.h"
#include "core/Database.h"

#include <QDir>
#include <QList>

namespace telvora::standin {

namespace {
CatalogOptions &options()
{
    static CatalogOptions value;
    return value;
}
} // namespace

void setCatalogOptions(const CatalogOptions &value)
{
    options() = value;
}

void registerCatalogEndpoints(Router &router, Database &db)
{
    catalog::createSchema(db);
    // The sample accounts whose catalog is ready get theirs at once; the
    // others ("convidado", "pendente") when their first import finishes.
    // "recuperacao" comes last (below).
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM catalog_items")).toLongLong() == 0) {
        AccountStore accounts(db);
        QList<qint64> seeded;
        for (const char *login :
             {seed::demoLogin, seed::oneProfileLogin, seed::fiveProfilesLogin, seed::expiredLogin}) {
            const auto account = accounts.byLogin(QString::fromLatin1(login));
            if (!account || account->catalogSetupStatus != QLatin1String("ready"))
                continue;
            catalog::seedAccountCatalog(db, account->id);
            catalog::seedProfileActivity(db, account->id);
            seeded.append(account->id);
        }
        for (qint64 account : seeded)
            catalog::seedShowcaseActivity(db, account);
        // "recuperacao" kept the catalog its interrupted first import got
        // (the import module records that job): seeded after all of the
        // above, so that every earlier row kept its id.
        if (const auto recovery = accounts.byLogin(QString::fromLatin1(seed::recoveryLogin));
            recovery && recovery->catalogSetupStatus == QLatin1String("ready")) {
            catalog::seedAccountCatalog(db, recovery->id);
            catalog::seedProfileActivity(db, recovery->id);
            catalog::seedShowcaseActivity(db, recovery->id);
        }
    }
    // "grande"'s 2,400 movies would add a good part to the start of every new
    // data folder, and only the grid's measures use them: its catalog is made
    // on its first sign-in, after the others, so their ids stay where they are.
    addSignInStep([](Database &db, const Account &account) {
        if (account.login != QLatin1String(seed::largeLogin)
            || account.catalogSetupStatus != QLatin1String("ready") || catalog::hasCatalog(db, account.id))
            return;
        Database::Transaction tx(db);
        catalog::seedAccountCatalog(db, account.id, {.movies = sample::largeMovieCount, .everyPoster = true});
        catalog::seedProfileActivity(db, account.id);
        catalog::seedShowcaseActivity(db, account.id);
        catalog::recordSeededImport(db, account.id);
        tx.commit();
    });

    catalog::registerBrowseEndpoints(router, db);
    catalog::registerActivityEndpoints(router, db);
    catalog::registerDiscoveryEndpoints(router, db);
    catalog::registerImportEndpoints(router, db);

    QString cache = options().mediaCacheFolder;
    if (cache.isEmpty())
        cache = QDir(db.dataFolder()).filePath(QStringLiteral("media"));
    cache = QDir(cache).absolutePath();
    catalog::registerImageRoutes(router, cache);
    catalog::registerMediaRoutes(router, cache);
}

} // namespace telvora::standin
