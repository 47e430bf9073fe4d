/*
 * Loads the watched entries that match the held search text into one list model. Typing changes
 * only m_searchText; submitSearch and clearSearch call reload(), and _load then reads the text and
 * writes the entries if its ticket is still current.
 */
#include "controller/account/HistoryViewController.h"

#include "core/TextLimits.h"

#include <utility>

namespace telvora {

namespace {

HistoryViewController::ServiceFactory &serviceFactory()
{
    static HistoryViewController::ServiceFactory factory;
    return factory;
}

std::shared_ptr<const HistoryService> madeService()
{
    return serviceFactory() ? serviceFactory()() : std::make_shared<const HistoryService>();
}

} // namespace

void HistoryViewController::setServiceFactory(ServiceFactory factory)
{
    serviceFactory() = std::move(factory);
}

HistoryViewController::HistoryViewController(QObject *parent)
    : HistoryViewController(madeService(), parent)
{
}

HistoryViewController::HistoryViewController(std::shared_ptr<const HistoryService> service, QObject *parent)
    : AccountOverlayController(parent)
    , m_service(std::move(service))
    , m_entries(new HistoryEntryListModel(this))
{
}

HistoryViewController::~HistoryViewController()
{
    end();
}

void HistoryViewController::setSearchText(const QString &text)
{
    // The text is stored through takeEdit in its searchText() form, and the signal is left out
    // when the edit counts as Same.
    if (text_limits::takeEdit(m_searchText, text, text_limits::searchText(text)) != text_limits::Edit::Same)
        Q_EMIT searchTextChanged();
}

void HistoryViewController::submitSearch()
{
    reload();
}

void HistoryViewController::clearSearch()
{
    // The text must be emptied before reload(), because _load takes its query from m_searchText.
    setSearchText(QString());
    reload();
}

QCoro::Task<> HistoryViewController::_load(QString accessToken, quint64 ticket)
{
    const std::shared_ptr<const HistoryService> service = m_service;
    // Copied before the suspension, so typing during the request does not alter the query sent.
    const QString query = m_searchText;
    const auto entries = co_await tasks().attempt(service->watched(accessToken, query));
    if (entries.ended() || !future()->isCurrent(ticket))
        co_return;
    if (!entries) {
        future()->fail(ticket, entries.failure());
        co_return;
    }
    m_entries->setEntries(*entries);
    future()->complete(ticket);
}

} // namespace telvora
