/*
 * Fetches the shelves within a task scope and publishes sections or a Failure. requestLoad hands
 * the load to m_tasks, load waits through attempt, and dispose or the destructor ends the scope.
 * Once ended, no further load starts and a waiting one leaves without publishing.
 */
#include "controller/discovery/PopularController.h"

#include <algorithm>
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

PopularController::~PopularController()
{
    dispose();
}

void PopularController::dispose()
{
    m_tasks.end();
}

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

void PopularController::_setError(std::optional<Failure> error)
{
    if (m_error == error)
        return;
    // Both comparisons need the old error, so they come before the move. A failure with an empty
    // text still signals because its presence changed; a different failure with the same text is
    // stored silently.
    const bool textChanged = errorMessage() != (error ? error->message() : QString());
    const bool presenceChanged = m_error.has_value() != error.has_value();
    m_error = std::move(error);
    if (textChanged || presenceChanged)
        Q_EMIT errorMessageChanged();
}

QCoro::Task<> PopularController::load(QString accessToken)
{
    if (m_isLoading || m_tasks.isEnded())
        co_return;
    const std::shared_ptr<const PopularService> service = m_service;
    _setLoading(true);
    _setError(std::nullopt);
    Q_EMIT changed();

    const auto sections = co_await m_tasks.attempt(service->list(accessToken));
    // This must precede any member access, because the scope also ends in the destructor and the
    // controller may be gone.
    if (sections.ended())
        co_return;
    if (sections) {
        m_sections->setSections(*sections);
        Q_EMIT sectionsChanged();
    } else {
        _setError(sections.failure());
    }
    // Cleared last, so slots on isLoadingChanged already see the new sections or the error.
    _setLoading(false);
    Q_EMIT changed();
}

void PopularController::requestLoad(const AuthSessionModel &session)
{
    m_tasks.start(load(session.accessToken));
}

} // namespace telvora
