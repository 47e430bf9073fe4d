/*
 * Answers the POST calls under /__standin/ with which tests steer the server between ordinary
 * requests. The handlers are lambdas that capture the fault list or the database by reference, so
 * both must outlive the router they are registered on. Calls with parameters read them through
 * controlBody(); a refusal is either a 400 reply built in the handler or a RequestError thrown
 * while reading the body. Effects outlast the call: a fault stays queued, tokens stay expired and
 * the clock stays ahead.
 */
#include "core/Control.h"

#include "core/AccountStore.h"
#include "core/Database.h"
#include "core/Faults.h"
#include "core/Router.h"
#include "core/TokenStore.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace telvora::standin {

QJsonObject controlBody(const HttpRequest &request)
{
    // A blank body counts as {}, so a handler sees its keys as missing and applies its own default
    // or refusal.
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // Both conditions are needed: [1, 2] parses without an error but is not an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw RequestError(400, QStringLiteral("Corpo invalido: esperado um objeto JSON."));
    return doc.object();
}

void registerControlEndpoints(Router &router, Faults &faults, Database &db)
{
    router.addRaw("POST", QStringLiteral("/__standin/faults"), [&faults](const HttpRequest &req) {
        QString error;
        // An empty body gets here as {} and is refused by fromJson(), because a fault needs a file
        // or a path to match on.
        const auto fault = Fault::fromJson(controlBody(req), &error);
        if (!fault)
            return Reply::error(400, error).toHttp();
        faults.add(*fault);
        return Reply::success({{QStringLiteral("faults"), faults.count()}},
                              QStringLiteral("Falha registrada."))
            .toHttp();
    });

    // The request is ignored, so no body can make a reset fail. Only the faults go: a clock
    // already moved and tokens already expired stay as they are.
    router.addRaw("POST", QStringLiteral("/__standin/reset"), [&faults](const HttpRequest &) {
        faults.clear();
        return Reply::success({{QStringLiteral("faults"), 0}}, QStringLiteral("Falhas removidas.")).toHttp();
    });

    // {"login": "...", "kind": "access" | "refresh" | "all"}: every such token
    // of the account is past its time from now on.
    router.addRaw("POST", QStringLiteral("/__standin/expire_tokens"), [&db](const HttpRequest &req) {
        const QJsonObject body = controlBody(req);
        const QString login = body.value(QStringLiteral("login")).toString();
        // A kind that is missing or not a string becomes "all"; the check below therefore refuses
        // only unknown strings.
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

    // {"login": "..."}: the account's pending e-mail validation code, which a
    // real backend would only mail, and the seconds it has left.
    router.addRaw("POST", QStringLiteral("/__standin/email_code"), [&db](const HttpRequest &req) {
        const QString login = controlBody(req).value(QStringLiteral("login")).toString();
        const auto account = AccountStore(db).byLogin(login);
        if (!account)
            return Reply::error(400, QStringLiteral("Conta nao encontrada.")).toHttp();
        const auto code = AccountStore(db).emailCode(account->id);
        if (!code)
            return Reply::error(400, QStringLiteral("Nenhum codigo pendente.")).toHttp();
        // qMax keeps the remainder from going negative: a code that expired at 1000 and is read at
        // 1010 reports 0, not -10.
        return Reply::success({{QStringLiteral("code"), code->code},
                               {QStringLiteral("expires_in"), qMax<qint64>(0, code->expiresAt - nowSecs())}},
                              QStringLiteral("Codigo pendente."))
            .toHttp();
    });

    // {"seconds": N}: the stand-in's clock (token, code and row times) runs N
    // seconds ahead from now on.
    router.addRaw("POST", QStringLiteral("/__standin/advance_clock"), [](const HttpRequest &req) {
        const QJsonValue seconds = controlBody(req).value(QStringLiteral("seconds"));
        const double value = seconds.toDouble(-1);
        // Lets through whole numbers from 1 to 1e9, so the cast below is exact; 0, 1.5 and "60" as
        // text are refused.
        if (!seconds.isDouble() || value < 1 || value != std::floor(value) || value > 1e9)
            return Reply::error(400, QStringLiteral("seconds deve ser um numero inteiro positivo.")).toHttp();
        // Calls add up: 60 and then 30 leave the clock 90 seconds ahead.
        advanceClock(qint64(value));
        return Reply::success({{QStringLiteral("now"), nowSecs()}}, QStringLiteral("Relogio adiantado."))
            .toHttp();
    });
}

} // namespace telvora::standin
