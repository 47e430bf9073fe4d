#include "core/Control.h"

#include "core/AccountStore.h"
#include "core/Database.h"
#include "core/Faults.h"
#include "core/Router.h"
#include "core/TokenStore.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace telvora::standin {

namespace {
QJsonObject bodyObject(const HttpRequest &request)
{
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw RequestError(400, QStringLiteral("Corpo invalido: esperado um objeto JSON."));
    return doc.object();
}
} // namespace

void registerControlEndpoints(Router &router, Faults &faults, Database &db)
{
    router.addRaw("POST", QStringLiteral("/__standin/faults"), [&faults](const HttpRequest &req) {
        QString error;
        const auto fault = Fault::fromJson(bodyObject(req), &error);
        if (!fault)
            return Reply::error(400, error).toHttp();
        faults.add(*fault);
        return Reply::success({{QStringLiteral("faults"), faults.count()}},
                              QStringLiteral("Falha registrada."))
            .toHttp();
    });

    router.addRaw("POST", QStringLiteral("/__standin/reset"), [&faults](const HttpRequest &) {
        faults.clear();
        return Reply::success({{QStringLiteral("faults"), 0}}, QStringLiteral("Falhas removidas.")).toHttp();
    });

    // {"login": "...", "kind": "access" | "refresh" | "all"}: every such token
    // of the account is past its time from now on.
    router.addRaw("POST", QStringLiteral("/__standin/expire_tokens"), [&db](const HttpRequest &req) {
        const QJsonObject body = bodyObject(req);
        const QString login = body.value(QStringLiteral("login")).toString();
        const QString kind = body.value(QStringLiteral("kind")).toString(QStringLiteral("all"));
        if (kind != QLatin1String("access") && kind != QLatin1String("refresh")
            && kind != QLatin1String("all"))
            return Reply::error(400,
                                QStringLiteral("kind deve ser access, refresh "
                                               "ou all."))
                .toHttp();
        const auto account = AccountStore(db).byLogin(login);
        if (!account)
            return Reply::error(400, QStringLiteral("Conta nao encontrada.")).toHttp();
        const int count = TokenStore(db).expireAll(account->id, kind);
        return Reply::success({{QStringLiteral("expired"), count}}, QStringLiteral("Tokens expirados."))
            .toHttp();
    });
}

} // namespace telvora::standin
