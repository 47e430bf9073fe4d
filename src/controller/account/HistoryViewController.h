#pragma once

#include "controller/account/AccountOverlayController.h"
#include "controller/account/HistoryEntryListModel.h"
#include "service/catalog/HistoryService.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace telvora {

// The history overlay: the profile's watched entries in the server's order,
// narrowed by the search text, which the server applies, and the title page
// of one.
//
// The search text is only held while the user types; the list is loaded
// again when the field is submitted, when the search is cleared (which
// empties the text first) and on a reload, each time with the text as it
// stands. Nothing searches by itself: no delay, no timer.
//
// Created by the overlay with the session and its navigator, then reload();
// destroyed with it, which ends every request. UI thread only.
class HistoryViewController : public AccountOverlayController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(telvora::HistoryEntryListModel *entries READ entries CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    using ServiceFactory = std::function<std::shared_ptr<const HistoryService>()>;
    // What every overlay made from QML asks the backend with (tests install
    // their own; an empty function puts back the real service).
    static void setServiceFactory(ServiceFactory factory);

    explicit HistoryViewController(QObject *parent = nullptr);
    explicit HistoryViewController(std::shared_ptr<const HistoryService> service, QObject *parent = nullptr);
    ~HistoryViewController() override;

    HistoryEntryListModel *entries() const { return m_entries; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    // The field's Enter: loads with the text.
    Q_INVOKABLE void submitSearch();
    // The field's clear button: empties the text, then loads everything.
    Q_INVOKABLE void clearSearch();

Q_SIGNALS:
    void searchTextChanged();

protected:
    QCoro::Task<> _load(QString accessToken, quint64 ticket) override;

private:
    std::shared_ptr<const HistoryService> m_service;
    HistoryEntryListModel *m_entries;
    QString m_searchText;
};

} // namespace telvora
