#pragma once

#include "model/trakt/TraktModels.h"
#include "service/api/ApiService.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace telvora {

// The backend's Trakt operations on "trakt_service_v1.php" for the signed-in
// profile: the link state, the device-code link, unlinking, the import of
// the watched history and the review of what Trakt lacks. The client never
// talks to Trakt itself. Holds only its gateway client; every call takes the
// access token first, waits 20 s for an answer (a processing step of the
// import 300 s) and throws ApiException kinds or ParseError. Its tasks copy
// what they need before the first wait, so they may outlive the object.
class TraktService
{
public:
    static inline const QString file = QStringLiteral("trakt_service_v1.php");
    static constexpr int reviewPageSize = 20;
    static constexpr std::chrono::milliseconds processTimeout{300000};

    TraktService();
    explicit TraktService(ApiService api);
    // Virtual so that tests of the overlay answer in the backend's place.
    virtual ~TraktService() = default;

    const ApiService &api() const { return m_api; }

    virtual QCoro::Task<TraktStatusModel> status(QString accessToken) const;
    // The user name goes as typed.
    virtual QCoro::Task<TraktDeviceAuthModel> start(QString accessToken, QString username) const;
    virtual QCoro::Task<TraktStatusModel> complete(QString accessToken, qint64 authId, QString userCode) const;
    virtual QCoro::Task<TraktStatusModel> disconnect(QString accessToken) const;
    virtual QCoro::Task<TraktImportStartModel> importWatchedStart(QString accessToken) const;
    virtual QCoro::Task<TraktImportProcessModel> importWatchedProcessNext(QString accessToken) const;
    // The latest job; none when the answer's `job` is not an object.
    virtual QCoro::Task<std::optional<TraktImportJobModel>> importWatchedStatus(QString accessToken) const;
    virtual QCoro::Task<TraktReconciliationPageModel> reconciliationList(QString accessToken, qint64 page) const;
    virtual QCoro::Task<> reconciliationSend(QString accessToken, qint64 rowId) const;
    virtual QCoro::Task<> reconciliationIgnore(QString accessToken, qint64 rowId) const;
    // Which rows of the page are sent is the backend's decision.
    virtual QCoro::Task<TraktReconciliationSendPageResultModel> reconciliationSendPage(QString accessToken,
                                                                                       qint64 page) const;

private:
    ApiService m_api;
};

} // namespace telvora
