#pragma once

#include "controller/trakt/TraktReviewRowListModel.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/trakt/TraktModels.h"
#include "service/trakt/TraktService.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

// What the Trakt review asks of the overlay that holds it. The overlay ends
// the review before it goes; an ended review asks nothing more. UI thread
// only.
class TraktReviewHost
{
public:
    // Not closed nor ended: what a late answer may still change on screen.
    virtual bool isShown() const = 0;
    // The overlay's one message line; none clears it.
    virtual void setMessage(std::optional<QString> message) = 0;

protected:
    ~TraktReviewHost() = default;
};

// The Trakt overlay's review of local watched items Trakt lacks: the review
// card, the paged grid of rows, and the row and page sends.
//
// Nothing is sent to Trakt unless the user asked for it on a page that shows
// the server's current rows: after a row was sent or ignored (or a page
// sent), every send stays off until a page read started after that change
// has arrived (`pageCurrent`), and a reload asked while a page loads is run
// once that load ends, not dropped. A row's "Enviar" acts only for a row of
// the shown page whose match is reliable. A row's "Enviar" or "Ignorar"
// pressed while a page loads waits for that page and then goes, in the order
// pressed, if the row is still on it (and still reliable, for a send).
//
// Rows do not move under the pointer: when the page shown is read again after
// a change of this review, the rows that left it keep their places, drawn as
// done, until the view lets them go (`releaseSettledRows`) or another page
// (or a fresh read) is shown; rows that joined it come after.
//
// Created and owned by the overlay (TraktViewController), which gives it the
// session and the import job and ends it when it ends; after end() every
// answer is dropped. UI thread only.
class TraktReviewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the Trakt overlay's controller")

    // The review card and grid.
    Q_PROPERTY(QString reviewCardText READ reviewCardText NOTIFY reviewChanged)
    Q_PROPERTY(bool reviewOpen READ reviewOpen NOTIFY reviewChanged)
    Q_PROPERTY(bool canOpenReview READ canOpenReview NOTIFY reviewChanged)
    Q_PROPERTY(QString reviewButtonText READ reviewButtonText NOTIFY reviewChanged)
    Q_PROPERTY(bool loadingReview READ loadingReview NOTIFY reviewChanged)
    Q_PROPERTY(bool gridShown READ gridShown NOTIFY reviewChanged)
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY reviewChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY reviewChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY reviewChanged)
    Q_PROPERTY(bool sendingPage READ sendingPage NOTIFY reviewChanged)
    Q_PROPERTY(bool canSendPage READ canSendPage NOTIFY reviewChanged)
    // The shown page is the server's state after the last send or ignore.
    Q_PROPERTY(bool pageCurrent READ pageCurrent NOTIFY reviewChanged)
    // The rows shown: maps with id, localTitle, localDetails,
    // candidateTitle, candidateDetails, reliable (bool), settled (bool: it
    // left the page and only keeps its place), busy (bool), canSend and
    // canIgnore (bool: acted on at once), acceptsSend and acceptsIgnore
    // (bool: a press is taken, now or once the page under way arrives).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY reviewChanged)
    // The same rows as a list model.
    Q_PROPERTY(telvora::TraktReviewRowListModel *rowModel READ rowModel CONSTANT)

public:
    // `host` outlives this review's use of it (see TraktReviewHost).
    TraktReviewController(TraktReviewHost &host, std::shared_ptr<const TraktService> service,
                          QObject *parent = nullptr);
    ~TraktReviewController() override;

    const std::optional<TraktReconciliationPageModel> &reviewPage() const { return m_page; }
    QString reviewCardText() const;
    bool reviewOpen() const { return m_reviewOpen; }
    bool canOpenReview() const { return importDone() && !m_loadingReview && !m_reviewOpen; }
    QString reviewButtonText() const;
    bool loadingReview() const { return m_loadingReview; }
    bool gridShown() const { return m_reviewOpen && m_page && m_page->total > 0; }
    QString rangeText() const;
    bool canGoBack() const { return !m_loadingReview && m_page && m_page->page > 1; }
    bool canGoForward() const { return !m_loadingReview && m_page && m_page->hasNext(); }
    bool sendingPage() const { return m_sendingPage; }
    bool canSendPage() const;
    bool pageCurrent() const { return m_shownChange == m_change; }
    QVariantList rows() const;
    bool isRowBusy(qint64 rowId) const;
    bool canSendRow(qint64 rowId) const;
    bool canIgnoreRow(qint64 rowId) const;
    bool acceptsSend(qint64 rowId) const;
    bool acceptsIgnore(qint64 rowId) const;
    TraktReviewRowListModel *rowModel() const { return m_rowModel; }

    Q_INVOKABLE void openReconciliation();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void sendReconciliationItem(qint64 rowId);
    Q_INVOKABLE void ignoreReconciliationItem(qint64 rowId);
    Q_INVOKABLE void sendReconciliationPage();
    // The pointer has left the rows: the done rows give up their places.
    Q_INVOKABLE void releaseSettledRows();

    // Loads `page`; asked while a page loads, it is run once that load ends
    // (the latest such wish wins), and the first call awaits both. Awaitable
    // by the overlay and by tests.
    QCoro::Task<> loadReconciliation(qint64 page = 1);

    // The overlay's side:
    // The session the overlay opened with; nothing is asked before it, and
    // later ones are ignored.
    void setSession(const AuthSessionModel &session);
    // Reads review page 1 again (the overlay's opening read and its reload).
    void reload();
    // The import job the review card tells of.
    void setImportJob(std::optional<TraktImportJobModel> job);
    // Ends every task; later answers are dropped. Idempotent.
    void end();

Q_SIGNALS:
    void reviewChanged();

private:
    bool importDone() const { return m_importJob && m_importJob->done(); }
    bool _isLive() const { return m_accessToken && !m_ended; }
    bool _isShown() const { return !m_ended && m_host.isShown(); }
    QCoro::Task<> _openReconciliation();
    void _ask(qint64 rowId, bool send);
    bool _accepts(qint64 rowId, bool send) const;
    void _runQueued();
    QCoro::Task<> _sendOrIgnore(qint64 rowId, bool send);
    void _showPage(const TraktReconciliationPageModel &page, bool keepPlaces);
    void _updateRowModel();
    QCoro::Task<> _sendReconciliationPage(qint64 page);
    void _setInFlight(qint64 rowId, bool inFlight);
    bool _isShownRow(qint64 rowId) const;
    const TraktReconciliationItemModel *_row(qint64 rowId) const;
    qint64 _currentPageNumber() const { return m_page ? m_page->page : 1; }

    TraktReviewHost &m_host;
    std::shared_ptr<const TraktService> m_service;
    std::optional<QString> m_accessToken;
    bool m_ended = false;
    std::optional<TraktImportJobModel> m_importJob;

    std::optional<TraktReconciliationPageModel> m_page;
    bool m_reviewOpen = false;
    bool m_loadingReview = false;
    std::optional<qint64> m_wantedPage; // a load asked while one ran
    bool m_sendingPage = false;
    QSet<qint64> m_inFlight; // sent or ignored now, or waiting in m_queued
    struct QueuedAction {
        qint64 rowId;
        bool send;
    };
    QList<QueuedAction> m_queued; // pressed while a page loaded
    // The rows shown, in their places: the page's rows and those that left it
    // (`settled`).
    struct ShownRow {
        TraktReconciliationItemModel item;
        bool settled = false;
    };
    QList<ShownRow> m_shownRows;
    TraktReviewRowListModel *m_rowModel;
    // Sends and ignores that succeeded, and how many of them the shown page
    // was read after.
    quint64 m_change = 0;
    quint64 m_shownChange = 0;

    TaskScope m_tasks;
};

} // namespace telvora
