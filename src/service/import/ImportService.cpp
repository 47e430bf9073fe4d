/*
 * Each call makes one POST through the gateway client and reads the answer with a JsonReader given
 * the same endpoint name. The two calls that start or resume a job insist on a job_id, while the
 * two that look one up treat an absent job as an ordinary answer and return none. Nothing is kept
 * between requests, so a caller follows a job by passing the returned id to status().
 */
#include "service/import/ImportService.h"

#include "model/JsonReader.h"

namespace telvora {

ImportService::ImportService()
    : m_api(ApiService::forFile(QStringLiteral("import_service_v1.php")))
{
}

ImportService::ImportService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<qint64> ImportService::scheduleUrl(QString accessToken, QString origin, QString url) const
{
    const OrderedJson params = OrderedJson::object({
        {QStringLiteral("url"), url},
        {QStringLiteral("origin_context"), origin},
    });
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_m3u_agendar_url"), params,
                                                  accessToken);
    co_return JsonReader(dados, QStringLiteral("player_m3u_agendar_url"))
        .requiredInt(QStringLiteral("job_id"));
}

QCoro::Task<std::optional<ImportJobModel>> ImportService::status(QString accessToken,
                                                                 std::optional<qint64> jobId) const
{
    OrderedJson params = OrderedJson::object();
    // Without an id the key is left out altogether. The test is on the optional, not the number,
    // so an id of 0 would still be sent.
    if (jobId)
        params.insert(QStringLiteral("job_id"), *jobId);
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_m3u_status_importacao"), params,
                                                  accessToken);

    const JsonReader r(dados, QStringLiteral("player_m3u_status_importacao"));
    const auto job = r.optionalObject(QStringLiteral("job"));
    if (!job)
        co_return std::nullopt;
    // The current rules stand beside "job" in the answer, so they are put into a copy of it before
    // fromJson reads that one object; insert() overwrites a key of the same name.
    QJsonObject merged = *job;
    const QJsonValue rules = dados.value(QStringLiteral("manual_reimport"));
    // A missing or null value is not an object and leaves the job's own rules in place.
    if (rules.isObject())
        merged.insert(QStringLiteral("manual_reimport"), rules);
    co_return ImportJobModel::fromJson(merged);
}

QCoro::Task<qint64> ImportService::recoverLast(QString accessToken, QString origin) const
{
    const OrderedJson params = OrderedJson::object({{QStringLiteral("origin_context"), origin}});
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_m3u_recuperar_ultima_importacao"),
                                                  params, accessToken);
    co_return JsonReader(dados, QStringLiteral("player_m3u_recuperar_ultima_importacao"))
        .requiredInt(QStringLiteral("job_id"));
}

QCoro::Task<std::optional<ImportJobModel>> ImportService::pendingOnboardingRecovery(QString accessToken) const
{
    const QJsonObject dados = co_await m_api.post(
        QStringLiteral("player_m3u_recuperacao_onboarding_pendente"), OrderedJson::object(), accessToken);
    const JsonReader r(dados, QStringLiteral("player_m3u_recuperacao_onboarding_pendente"));
    const auto job = r.optionalObject(QStringLiteral("job"));
    if (!job)
        co_return std::nullopt;
    co_return ImportJobModel::fromJson(*job);
}

} // namespace telvora
