#pragma once

#include "model/import/ImportJobModel.h"
#include "service/api/ApiService.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace telvora {

// The backend's playlist import jobs. Holds only its gateway client; cheap to
// create. Every call takes the access token first, uses the default time-out
// and throws ApiException kinds or ParseError.
class ImportService
{
public:
    ImportService();
    explicit ImportService(ApiService api);
    // The calls are virtual so that tests can answer in the backend's place.
    virtual ~ImportService() = default;

    // Hands the playlist link to the server; returns the new job's id.
    virtual QCoro::Task<qint64> scheduleUrl(QString accessToken, QString origin, QString url) const;
    // The job's state; without an id, the account's most recent job. None when
    // the server has no such job. The account's current manual re-import
    // rules, when the answer carries them, replace the job's own.
    virtual QCoro::Task<std::optional<ImportJobModel>> status(
        QString accessToken, std::optional<qint64> jobId = std::nullopt) const;
    // Resumes the account's last import; returns the resumed job's id.
    virtual QCoro::Task<qint64> recoverLast(QString accessToken, QString origin) const;
    // The interrupted first import of the account, if there is one.
    virtual QCoro::Task<std::optional<ImportJobModel>> pendingOnboardingRecovery(QString accessToken) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
