/*
 * Plays both sides of linking a profile to Trakt: the client's API calls and the web page where a
 * person confirms the device code. start stores an authorisation and hands out its code, the page
 * or a control route marks it authorised, and complete turns it into the profile's link. An import
 * is then queued by one call and finished by another, and its review rows are listed, sent or
 * ignored singly, or sent a page at a time. Handlers keep no state of their own: what one call
 * leaves for the next goes through TraktStore.
 */
#include "trakt/TraktEndpoints.h"

#include "trakt/TraktStore.h"

#include "core/AccountStore.h"
#include "core/Control.h"
#include "core/Database.h"
#include "core/Router.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTrakt, "telvora.standin.trakt")

namespace telvora::standin {

using trakt::TraktStore;

namespace {
const QString file = QString::fromLatin1(traktFile);
const QString activatePath = QStringLiteral("/trakt/activate");
const QByteArray htmlType = "text/html; charset=utf-8";

// The activation form holds one short field; anything longer is not a form
// of ours.
constexpr qsizetype maxFormBytes = 4096;
// A code longer than this is not echoed whole.
constexpr qsizetype maxEchoedCode = 32;
constexpr int maxPageSize = 100;

const QString notConfigured = QStringLiteral("Trakt nao configurado no servidor.");
const QString invalidAuth = QStringLiteral("Codigo de autorizacao invalido.");
const QString rowUnavailable = QStringLiteral("Registro nao encontrado ou ja processado.");

// A caller with the profile settled, so handlers need no test for an empty one. The account id
// goes along because authorisations, links and import jobs are handed to the store with both ids.
struct ProfileCaller {
    qint64 accountId = 0;
    qint64 profileId = 0;
};

// The link is the profile's, so every call needs a chosen profile.
ProfileCaller profileCaller(const Request &req)
{
    const Caller caller = req.requireCaller();
    if (!caller.profileId)
        throw RequestError(400, QStringLiteral("Selecione um perfil para usar o Trakt."));
    return {caller.accountId, *caller.profileId};
}

// {configured, connected, connection, verification_url}; with Trakt not set
// up no link counts.
QJsonObject statusOf(const Request &req, qint64 profileId)
{
    TraktStore store(req.db());
    const bool configured = store.configured();
    // The link is not even looked up while Trakt is unconfigured, so a profile then reads as not
    // connected whatever the store holds.
    const std::optional<trakt::Link> link = configured ? store.link(profileId) : std::nullopt;
    return {{QStringLiteral("configured"), configured},
            {QStringLiteral("connected"), link.has_value()},
            {QStringLiteral("connection"), link ? QJsonValue(link->toJson()) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("verification_url"), req.absoluteUrl(activatePath)}};
}

// page >= 1 and 1 <= page_size <= 100, both required whole numbers.
std::pair<int, int> readPage(const Request &req)
{
    const qint64 page = req.requireInt(QStringLiteral("page"));
    const qint64 pageSize = req.requireInt(QStringLiteral("page_size"));
    // Past this no profile has rows; the bound keeps the offset in range.
    if (page < 1 || page > 1000000 || pageSize < 1 || pageSize > maxPageSize)
        throw RequestError(400, QStringLiteral("Pagina invalida."));
    // The range test ran on the 64-bit values, so nothing is lost in narrowing. The largest
    // offset, 999999 * 100 = 99999900, fits an int.
    return {int(page), int(pageSize)};
}

QJsonValue jobOrNull(const std::optional<trakt::ImportJob> &job)
{
    return job ? QJsonValue(job->toJson()) : QJsonValue(QJsonValue::Null);
}

Reply status(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    return Reply::success(statusOf(req, caller.profileId));
}

// The reply tells the client what to show and how to wait: the code, the page to open, its
// lifetime and the polling pace. auth_id has to come back together with the code in complete.
Reply start(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    const QString username = req.requireString(QStringLiteral("username")).trimmed();
    TraktStore store(req.db());
    if (!store.configured())
        throw RequestError(400, notConfigured);
    if (username.isEmpty())
        throw RequestError(400, QStringLiteral("Informe o usuario Trakt."));
    const trakt::DeviceAuth auth = store.startAuth(caller.accountId, caller.profileId, username);
    qCInfo(lcTrakt) << "device authorisation" << auth.id << "started for profile" << caller.profileId;
    return Reply::success({{QStringLiteral("auth_id"), auth.id},
                           {QStringLiteral("username"), auth.username},
                           {QStringLiteral("user_code"), auth.userCode},
                           {QStringLiteral("verification_url"), req.absoluteUrl(activatePath)},
                           {QStringLiteral("expires_in"), trakt::authLifetimeSecs},
                           {QStringLiteral("interval_seconds"), trakt::pollIntervalSecs}},
                          QStringLiteral("Codigo gerado."));
}

Reply complete(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    const qint64 authId = req.requireInt(QStringLiteral("auth_id"));
    // Put in upper case so that a code typed in small letters compares the same.
    const QString code = req.requireString(QStringLiteral("user_code")).trimmed().toUpper();
    TraktStore store(req.db());
    if (!store.configured())
        throw RequestError(400, notConfigured);

    // Storing the link and dropping the authorisation are committed together; a refusal before
    // that leaves the authorisation in place.
    Database::Transaction tx(req.db());
    const std::optional<trakt::DeviceAuth> auth = store.auth(authId);
    // Another profile's authorisation is as unknown as a missing one.
    if (!auth || auth->profileId != caller.profileId || auth->userCode != code)
        throw RequestError(400, invalidAuth);
    // Tested before the confirmation, so a code confirmed in time but completed at or after its
    // expiry second is still refused.
    if (nowSecs() >= auth->expiresAt)
        throw RequestError(400, QStringLiteral("Codigo expirado. Gere um novo codigo."));
    // This refusal changes nothing, so the client can repeat the same call until the person has
    // confirmed the code or it expires.
    if (!auth->authorized)
        throw RequestError(400,
                           QStringLiteral("Autorizacao ainda pendente no Trakt. Confirme o codigo no "
                                          "site e tente de novo."));
    // The name comes from the stored authorisation, as it was given to start, and not from this
    // request. With the authorisation dropped, a repeat of the call ends in the invalid-code
    // refusal.
    store.setLink(caller.accountId, caller.profileId, auth->username);
    store.dropAuth(auth->id);
    tx.commit();
    qCInfo(lcTrakt) << "profile" << caller.profileId << "linked to Trakt";
    return Reply::success(statusOf(req, caller.profileId), QStringLiteral("Trakt conectado."));
}

Reply disconnect(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    // Its import jobs and review rows stay: a new link picks them up again.
    TraktStore(req.db()).removeLink(caller.profileId);
    qCInfo(lcTrakt) << "profile" << caller.profileId << "unlinked from Trakt";
    return Reply::success(statusOf(req, caller.profileId), QStringLiteral("Trakt desconectado."));
}

Reply importStart(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    TraktStore store(req.db());
    if (!store.configured() || !store.link(caller.profileId))
        throw RequestError(400, QStringLiteral("Conecte o Trakt antes de importar."));
    const trakt::ImportJob job = store.startImport(caller.accountId, caller.profileId);
    qCInfo(lcTrakt) << "import job" << job.id << "queued for profile" << caller.profileId;
    // The stand-in has no worker: the client's process_next calls do the work.
    return Reply::success({{QStringLiteral("job"), job.toJson()}, {QStringLiteral("worker_started"), false}},
                          QStringLiteral("Importacao iniciada."));
}

// Finishes at most one job per call; processed is false once none is waiting. No link is asked for
// here, so a job queued before a disconnect can still be finished after it.
Reply importProcessNext(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    TraktStore store(req.db());
    Database::Transaction tx(req.db());
    const std::optional<trakt::ImportJob> job = store.latestUnfinishedImport(caller.profileId);
    // Nothing has been written on this path, so it returns without a commit. The reply still
    // carries the latest job, or null for a profile without one.
    if (!job) {
        return Reply::success({{QStringLiteral("processed"), false},
                               {QStringLiteral("job"), jobOrNull(store.latestImport(caller.profileId))}});
    }
    // The failure flag is taken only with a job in hand, so a call that finds nothing to do leaves
    // it for a later step. Taking it and finishing the job share the transaction. A job made to
    // fail is still answered as processed; the outcome is in the job itself.
    const trakt::ImportJob finished = store.finishImport(*job, store.takeFailNextImport());
    tx.commit();
    qCInfo(lcTrakt).noquote() << "import job" << finished.id << finished.status;
    return Reply::success({{QStringLiteral("processed"), true}, {QStringLiteral("job"), finished.toJson()}});
}

Reply importStatus(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    return Reply::success(
        {{QStringLiteral("job"), jobOrNull(TraktStore(req.db()).latestImport(caller.profileId))}});
}

Reply reviewList(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    const auto [page, pageSize] = readPage(req);
    const trakt::ReviewPage rows = TraktStore(req.db()).pendingPage(caller.profileId, page, pageSize);
    return Reply::success({{QStringLiteral("page"), page},
                           {QStringLiteral("page_size"), pageSize},
                           {QStringLiteral("total"), rows.total},
                           {QStringLiteral("items"), rows.items}});
}

Reply reviewSend(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    const qint64 id = req.requireInt(QStringLiteral("id"));
    if (!TraktStore(req.db()).markSent(caller.profileId, id, QStringLiteral("row")))
        throw RequestError(400, rowUnavailable);
    return Reply::success({}, QStringLiteral("Registro enviado."));
}

Reply reviewIgnore(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    const qint64 id = req.requireInt(QStringLiteral("id"));
    if (!TraktStore(req.db()).markIgnored(caller.profileId, id))
        throw RequestError(400, rowUnavailable);
    return Reply::success({}, QStringLiteral("Registro ignorado."));
}

Reply reviewSendPage(Request &req)
{
    const ProfileCaller caller = profileCaller(req);
    const auto [page, pageSize] = readPage(req);
    TraktStore store(req.db());
    Database::Transaction tx(req.db());
    // Only the confident matches go without a person looking at them.
    int sent = 0;
    // The ids are read once, before the first row is marked. Marking rows changes what a page of
    // pending rows holds, so reading it again inside the loop would reach rows from later pages.
    // On an untouched set, page 1 of 20 has 16 high rows: those are sent, and its 2 medium and 2
    // low ones stay.
    for (const qint64 id : store.pendingPage(caller.profileId, page, pageSize).highIds)
        sent += store.markSent(caller.profileId, id, QStringLiteral("page")) ? 1 : 0;
    tx.commit();
    return Reply::success({{QStringLiteral("sent"), sent}, {QStringLiteral("failed"), 0}},
                          QStringLiteral("Registros enviados."));
}

// The simulated Trakt site ---------------------------------------------------

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Only the heading is escaped here. body goes in as markup, so whatever it holds from a request
// must have been through escaped() first. Both are filled by one arg call, which does not look for
// place markers in the inserted text, so a %1 typed as a code stays as it is.
HttpResponse sitePage(int status, const QString &heading, const QString &body)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
                                        "<title>Trakt - Ativar dispositivo</title></head><body><h1>%1</h1>%2"
                                        "</body></html>\n")
                             .arg(escaped(heading), body);
    return HttpResponse::bytes(status, html.toUtf8(), htmlType);
}

QString activationForm(const QString &code)
{
    // Cut first, then escaped: the other way round the cut could fall inside an escape sequence,
    // and the limit would no longer count typed characters. The escaping also covers double
    // quotes, which would otherwise end the value attribute.
    return QStringLiteral(
               "<form method=\"post\" action=\"%1\"><label for=\"code\">Codigo do dispositivo</label> "
               "<input id=\"code\" name=\"code\" type=\"text\" autocomplete=\"off\" "
               "autocapitalize=\"characters\" value=\"%2\" autofocus> "
               "<button type=\"submit\">Autorizar</button></form>")
        .arg(activatePath, escaped(code.left(maxEchoedCode)));
}

// One field of an HTML form body (application/x-www-form-urlencoded): "+" is
// a space, then %XX escapes, then UTF-8. None when the field is absent.
std::optional<QString> formField(const QByteArray &body, const QByteArray &name)
{
    // The first field of that name wins. In "code=AB%2B1+2" the value becomes "AB%2B1 2" and then
    // "AB+1 2"; undoing the percent escapes first would turn the escaped plus into a space as
    // well.
    for (const QByteArray &pair : body.split('&')) {
        // Only the first "=" splits, so "code=a=b" gives "a=b". A pair without one counts as
        // present with an empty value.
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = pair.left(eq < 0 ? pair.size() : eq);
        if (QByteArray::fromPercentEncoding(key.replace('+', ' ')) != name)
            continue;
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        return QString::fromUtf8(QByteArray::fromPercentEncoding(value.replace('+', ' ')));
    }
    return std::nullopt;
}

// Opening the page authorises nothing: a code in the link is only filled into the form, and the
// person still has to submit it.
HttpResponse activationPage(const HttpRequest &req)
{
    // A link may carry the code, as the real site's does.
    return sitePage(200, QStringLiteral("Ativar dispositivo"),
                    QStringLiteral("<p>Digite o codigo mostrado no aplicativo.</p>")
                        + activationForm(req.formValue(QStringLiteral("code")).value_or(QString())));
}

HttpResponse activationSubmit(Database &db, const HttpRequest &req)
{
    const std::optional<QString> code = req.body.size() <= maxFormBytes ? formField(req.body, "code")
                                                                        : std::nullopt;
    // A body over the size limit ends here like one without the field. The code goes to the store
    // as typed; trimming and cutting it below is for display only. A blank code leaves out the
    // line that repeats it, and the new form comes back empty.
    if (!code || !TraktStore(db).authorizeCode(*code)) {
        const QString shown = code ? code->trimmed().left(maxEchoedCode) : QString();
        return sitePage(400, QStringLiteral("Codigo invalido ou expirado."),
                        (shown.isEmpty()
                             ? QString()
                             : QStringLiteral("<p>Codigo informado: <code>%1</code></p>").arg(escaped(shown)))
                            + activationForm(QString()));
    }
    qCInfo(lcTrakt) << "device code confirmed on the activation page";
    return sitePage(200, QStringLiteral("Dispositivo autorizado."),
                    QStringLiteral("<p>Volte ao aplicativo para concluir a conexao.</p>"));
}
} // namespace

void registerTraktEndpoints(Router &router, Database &db)
{
    TraktStore::createSchema(db);

    router.add(file, QStringLiteral("trakt_status"), status);
    router.add(file, QStringLiteral("trakt_start"), start);
    router.add(file, QStringLiteral("trakt_complete"), complete);
    router.add(file, QStringLiteral("trakt_disconnect"), disconnect);
    router.add(file, QStringLiteral("trakt_import_watched_start"), importStart);
    router.add(file, QStringLiteral("trakt_import_watched_process_next"), importProcessNext);
    router.add(file, QStringLiteral("trakt_import_watched_status"), importStatus);
    router.add(file, QStringLiteral("trakt_reconciliation_list"), reviewList);
    router.add(file, QStringLiteral("trakt_reconciliation_send"), reviewSend);
    router.add(file, QStringLiteral("trakt_reconciliation_ignore"), reviewIgnore);
    router.add(file, QStringLiteral("trakt_reconciliation_send_page"), reviewSendPage);

    router.addRaw("GET", activatePath, activationPage);
    // The page handler takes its database as an argument, so the lambda holds a reference to db,
    // which must outlive the router. The control routes do the same.
    router.addRaw("POST", activatePath, [&db](const HttpRequest &req) { return activationSubmit(db, req); });
}

// These routes ask for no token: they act on the store as a whole, or on the account named by its
// login.
void registerTraktControls(Router &router, Database &db)
{
    // {"user_code": "..."}: what a person confirming the code on the site does.
    router.addRaw("POST", QStringLiteral("/__standin/trakt_authorize"), [&db](const HttpRequest &req) {
        const QJsonValue code = controlBody(req).value(QStringLiteral("user_code"));
        // The same store call as behind the site's form, so complete goes on in the same way after
        // either.
        if (!code.isString() || !TraktStore(db).authorizeCode(code.toString()))
            return Reply::error(400, QStringLiteral("Codigo nao encontrado.")).toHttp();
        return Reply::success({{QStringLiteral("authorized"), true}}, QStringLiteral("Codigo autorizado."))
            .toHttp();
    });

    // {"configured": bool}: whether the stand-in's Trakt is set up at all.
    router.addRaw("POST", QStringLiteral("/__standin/trakt_configured"), [&db](const HttpRequest &req) {
        const QJsonValue configured = controlBody(req).value(QStringLiteral("configured"));
        // A strict test: the number 1 or the text "true" is refused here, since toBool() would
        // quietly read either as false.
        if (!configured.isBool())
            return Reply::error(400, QStringLiteral("configured deve ser verdadeiro ou falso.")).toHttp();
        TraktStore(db).setConfigured(configured.toBool());
        return Reply::success({{QStringLiteral("configured"), configured.toBool()}},
                              QStringLiteral("Trakt ajustado."))
            .toHttp();
    });

    // {}: the next import step, of whichever profile, fails.
    router.addRaw("POST", QStringLiteral("/__standin/trakt_fail_next_import"), [&db](const HttpRequest &req) {
        controlBody(req);
        TraktStore(db).setFailNextImport(true);
        return Reply::success({{QStringLiteral("fail_next_import"), true}}, QStringLiteral("Falha agendada."))
            .toHttp();
    });

    // {"login": "..."}: every review row the account's profiles sent, in order.
    router.addRaw("POST", QStringLiteral("/__standin/trakt_sent"), [&db](const HttpRequest &req) {
        const QString login = controlBody(req).value(QStringLiteral("login")).toString();
        const auto account = AccountStore(db).byLogin(login);
        if (!account)
            return Reply::error(400, QStringLiteral("Conta nao encontrada.")).toHttp();
        return Reply::success({{QStringLiteral("sent"), TraktStore(db).sends(account->id)}},
                              QStringLiteral("Envios registrados."))
            .toHttp();
    });
}

} // namespace telvora::standin
