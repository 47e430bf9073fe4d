#pragma once

#include "model/catalog/FavoriteGroupsModel.h"
#include "service/api/ApiService.h"

#include <QString>

#include <QCoroTask>

namespace telvora {

// The profile's favorites. Holds only its gateway client; every call takes the
// access token first and throws ApiException kinds or ParseError.
class FavoriteService
{
public:
    FavoriteService();
    explicit FavoriteService(ApiService api);
    // The calls are virtual so that tests can answer in the backend's place.
    virtual ~FavoriteService() = default;

    virtual QCoro::Task<FavoriteGroupsModel> list(QString accessToken) const;
    // Flips the title's favorite state; returns the new state.
    virtual QCoro::Task<bool> toggle(QString accessToken, qint64 itemId) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
