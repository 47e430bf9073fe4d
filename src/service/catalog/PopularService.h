#pragma once

#include "model/catalog/PopularSectionModel.h"
#include "service/api/ApiService.h"

#include <QList>
#include <QString>

#include <QCoroTask>

namespace telvora {

// The popular screen's shelves. Holds only its gateway client; every call
// takes the access token first and throws ApiException kinds or ParseError.
class PopularService
{
public:
    PopularService();
    explicit PopularService(ApiService api);
    // The calls are virtual so that tests can answer in the backend's place.
    virtual ~PopularService() = default;

    virtual QCoro::Task<QList<PopularSectionModel>> list(QString accessToken) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
