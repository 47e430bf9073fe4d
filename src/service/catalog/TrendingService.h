#pragma once

#include "model/catalog/TrendingItemModel.h"
#include "service/api/ApiService.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace telvora {

// The home's trending titles. Holds only its gateway client; every call takes
// the access token first and throws ApiException kinds or ParseError.
class TrendingService
{
public:
    TrendingService();
    explicit TrendingService(ApiService api);
    // The calls are virtual so that tests can answer in the backend's place.
    virtual ~TrendingService() = default;

    virtual QCoro::Task<QList<TrendingItemModel>> list(QString accessToken) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
