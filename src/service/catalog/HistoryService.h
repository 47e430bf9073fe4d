#pragma once

#include "model/catalog/HistoryEntryModel.h"
#include "service/api/ApiService.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace telvora {

// The profile's watched history. Holds only its gateway client; every call
// takes the access token first and throws ApiException kinds or ParseError.
class HistoryService
{
public:
    static constexpr int limit = 120;

    HistoryService();
    explicit HistoryService(ApiService api);
    // The call is virtual so that tests can answer in the backend's place.
    virtual ~HistoryService() = default;

    // The latest watched entries; `query` (trimmed) narrows them when not blank.
    virtual QCoro::Task<QList<HistoryEntryModel>> watched(QString accessToken,
                                                          QString query = QString()) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
