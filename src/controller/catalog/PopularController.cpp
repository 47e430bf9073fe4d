/*
 * Loads the shelves through the service and publishes either the new sections or an error text.
 * load sets the loading flag before it suspends, which turns away a second call, then stores the
 * outcome and only afterwards clears the flag. A view that reacts to the end of loading therefore
 * finds the result in place.
 */
#include "controller/catalog/PopularController.h"

#include "service/api/ApiException.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace telvora {

PopularController::PopularController(QObject *parent)
    : PopularController(std::make_shared<PopularService>(), parent)
{
}

PopularController::PopularController(std::shared_ptr<const PopularService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_sections(new PopularSectionListModel(this))
{
}

PopularController::~PopularController() = default;

bool PopularController::hasItems() const
{
    const QList<PopularSectionModel> &all = sections();
    return std::any_of(all.cbegin(), all.cend(),
                       [](const PopularSectionModel &section) { return !section.items.isEmpty(); });
}

void PopularController::_setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void PopularController::_setError(std::optional<QString> message)
{
    // Compares the optionals, not the texts: no message and an empty message both read as an empty
    // errorMessage, but hasError differs, so that change must signal too.
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

QCoro::Task<> PopularController::load(QString accessToken)
{
    if (m_isLoading)
        co_return;
    QPointer<PopularController> self(this);
    // The local copy keeps the service alive during the request, even if the controller and its
    // own pointer go.
    const std::shared_ptr<const PopularService> service = m_service;
    _setLoading(true);
    _setError(std::nullopt);
    Q_EMIT changed();

    QList<PopularSectionModel> sections;
    std::optional<QString> failure;
    try {
        sections = co_await service->list(accessToken);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // From here on members are touched, so a controller destroyed during the wait must end the
    // coroutine first.
    if (!self)
        co_return;
    if (failure) {
        _setError(failure);
    } else {
        m_sections->setSections(sections);
        Q_EMIT sectionsChanged();
    }
    _setLoading(false);
    Q_EMIT changed();
}

void PopularController::requestLoad(const AuthSessionModel &session)
{
    load(session.accessToken); // runs on by itself
}

} // namespace telvora
