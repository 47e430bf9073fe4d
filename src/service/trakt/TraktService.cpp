/*
 * Runs the Trakt actions of the backend: linking an account, importing watched titles and working
 * through a paged reconciliation list. Each call posts one named action with the access token and
 * turns the answer into a model, or ignores its content where the task returns nothing. The
 * service keeps no progress between calls, so the caller carries ids and page numbers from one
 * step to the next and decides when to ask again. Errors from the client or the parsing reach the
 * caller unchanged.
 */
#include "service/trakt/TraktService.h"

#include <QJsonValue>

#include <utility>

namespace telvora {

namespace {

// Shared by listing and sending a page, so that both use the same page size. With different sizes,
// page 2 of one would not cover the same rows as page 2 of the other.
OrderedJson pageRequest(qint64 page)
{
    // The cast gives the page size the same integer type as the page number.
    return OrderedJson::object(
        {{QStringLiteral("page"), page}, {QStringLiteral("page_size"), qint64(TraktService::reviewPageSize)}});
}

// The row number travels as "id", both for sending and for ignoring a row.
OrderedJson rowRequest(qint64 rowId)
{
    return OrderedJson::object({{QStringLiteral("id"), rowId}});
}

} // namespace

TraktService::TraktService()
    : m_api(ApiService::forFile(file))
{
}

// Takes a ready client in place of the one made for the fixed backend file.
TraktService::TraktService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<TraktStatusModel> TraktService::status(QString accessToken) const
{
    // Copied before the wait, so the running task does not need this object afterwards. The token
    // is taken by value for the same reason: it lives in the coroutine, not with the caller.
    const ApiService api = m_api;
    const QJsonObject dados = co_await api.post(QStringLiteral("trakt_status"), OrderedJson::object(), accessToken);
    co_return TraktStatusModel::fromJson(dados);
}

QCoro::Task<TraktDeviceAuthModel> TraktService::start(QString accessToken, QString username) const
{
    const ApiService api = m_api;
    OrderedJson request = OrderedJson::object({{QStringLiteral("username"), username}});
    const QJsonObject dados = co_await api.post(QStringLiteral("trakt_start"), std::move(request), accessToken);
    co_return TraktDeviceAuthModel::fromJson(dados);
}

// Answers with a full status, as status() and disconnect() do, so the caller can replace what it
// shows without asking again.
QCoro::Task<TraktStatusModel> TraktService::complete(QString accessToken, qint64 authId, QString userCode) const
{
    const ApiService api = m_api;
    OrderedJson request =
        OrderedJson::object({{QStringLiteral("auth_id"), authId}, {QStringLiteral("user_code"), userCode}});
    const QJsonObject dados = co_await api.post(QStringLiteral("trakt_complete"), std::move(request), accessToken);
    co_return TraktStatusModel::fromJson(dados);
}

QCoro::Task<TraktStatusModel> TraktService::disconnect(QString accessToken) const
{
    const ApiService api = m_api;
    const QJsonObject dados =
        co_await api.post(QStringLiteral("trakt_disconnect"), OrderedJson::object(), accessToken);
    co_return TraktStatusModel::fromJson(dados);
}

QCoro::Task<TraktImportStartModel> TraktService::importWatchedStart(QString accessToken) const
{
    const ApiService api = m_api;
    const QJsonObject dados =
        co_await api.post(QStringLiteral("trakt_import_watched_start"), OrderedJson::object(), accessToken);
    co_return TraktImportStartModel::fromJson(dados);
}

QCoro::Task<TraktImportProcessModel> TraktService::importWatchedProcessNext(QString accessToken) const
{
    const ApiService api = m_api;
    // The only call here that passes its own timeout; the others use the client's default.
    const QJsonObject dados = co_await api.post(QStringLiteral("trakt_import_watched_process_next"),
                                                OrderedJson::object(), accessToken, processTimeout);
    co_return TraktImportProcessModel::fromJson(dados);
}

QCoro::Task<std::optional<TraktImportJobModel>> TraktService::importWatchedStatus(QString accessToken) const
{
    const ApiService api = m_api;
    const QJsonObject dados =
        co_await api.post(QStringLiteral("trakt_import_watched_status"), OrderedJson::object(), accessToken);
    const QJsonValue job = dados.value(QStringLiteral("job"));
    // A missing "job", a null or a value of another type means there is no job and is not an
    // error. {"job": null} gives none, while an object goes to fromJson, whose errors are passed
    // on.
    if (!job.isObject())
        co_return std::nullopt;
    co_return TraktImportJobModel::fromJson(job.toObject());
}

QCoro::Task<TraktReconciliationPageModel> TraktService::reconciliationList(QString accessToken, qint64 page) const
{
    const ApiService api = m_api;
    // The page number is sent as given, with no range check here.
    OrderedJson request = pageRequest(page);
    const QJsonObject dados =
        co_await api.post(QStringLiteral("trakt_reconciliation_list"), std::move(request), accessToken);
    co_return TraktReconciliationPageModel::fromJson(dados);
}

QCoro::Task<> TraktService::reconciliationSend(QString accessToken, qint64 rowId) const
{
    const ApiService api = m_api;
    OrderedJson request = rowRequest(rowId);
    // Nothing comes back about the row; a caller that wants the new state of the list has to call
    // reconciliationList again.
    co_await api.post(QStringLiteral("trakt_reconciliation_send"), std::move(request), accessToken);
}

QCoro::Task<> TraktService::reconciliationIgnore(QString accessToken, qint64 rowId) const
{
    const ApiService api = m_api;
    OrderedJson request = rowRequest(rowId);
    co_await api.post(QStringLiteral("trakt_reconciliation_ignore"), std::move(request), accessToken);
}

// Names a page, not rows, so what is sent depends on what the server holds on that page when the
// request arrives, which may differ from a list fetched earlier.
QCoro::Task<TraktReconciliationSendPageResultModel> TraktService::reconciliationSendPage(QString accessToken,
                                                                                         qint64 page) const
{
    const ApiService api = m_api;
    OrderedJson request = pageRequest(page);
    const QJsonObject dados =
        co_await api.post(QStringLiteral("trakt_reconciliation_send_page"), std::move(request), accessToken);
    co_return TraktReconciliationSendPageResultModel::fromJson(dados);
}

} // namespace telvora
