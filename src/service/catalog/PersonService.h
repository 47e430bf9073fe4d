#pragma once

#include "model/catalog/PersonDetailModel.h"
#include "service/api/ApiService.h"

#include <QString>

#include <QCoroTask>

namespace telvora {

// The person page's data. Holds only its gateway client; every call takes the
// access token first and throws ApiException kinds or ParseError.
class PersonService
{
public:
    PersonService();
    explicit PersonService(ApiService api);
    // The calls are virtual so that tests can answer in the backend's place.
    virtual ~PersonService() = default;

    virtual QCoro::Task<PersonDetailModel> detail(QString accessToken, qint64 tmdbPersonId) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
