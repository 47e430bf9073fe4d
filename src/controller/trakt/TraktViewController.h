#pragma once

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/catalog/LoadFuture.h"
#include "controller/trakt/TraktReviewRowListModel.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/trakt/TraktModels.h"
#include "service/trakt/TraktService.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace telvora {

// The Trakt overlay of the signed-in profile: the link state (not set up,
// linked, not linked), the device-code link, unlinking, the import of the
// watched history and the review of local watched items Trakt lacks, with
// one message line for all of it.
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
// a change of this overlay, the rows that left it keep their places, drawn as
// done, until the view lets them go (`releaseSettledRows`) or another page
// (or a fresh read) is shown; rows that joined it come after.
//
// Created by the overlay with the session and its navigator; every answer
// that comes after it has gone is dropped. UI thread only.
class TraktViewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(telvora::NavigatorRoute *route READ route WRITE setRoute NOTIFY routeChanged)

    Q_PROPERTY(telvora::LoadFuture *future READ future CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY messageChanged)

    // The header card.
    Q_PROPERTY(bool linked READ linked NOTIFY bodyChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY bodyChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY bodyChanged)
    Q_PROPERTY(QString username READ connectedUsername NOTIFY bodyChanged)

    // The link.
    Q_PROPERTY(QString usernameField READ usernameField WRITE setUsernameField NOTIFY usernameFieldChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasDeviceAuth READ hasDeviceAuth NOTIFY deviceAuthChanged)
    Q_PROPERTY(QString userCode READ userCode NOTIFY deviceAuthChanged)
    Q_PROPERTY(QString verificationUrl READ verificationUrl NOTIFY deviceAuthChanged)
    Q_PROPERTY(bool usernameFieldEnabled READ usernameFieldEnabled NOTIFY linkControlsChanged)

    // The import card.
    Q_PROPERTY(bool hasImportJob READ hasImportJob NOTIFY importChanged)
    Q_PROPERTY(bool importDone READ importDone NOTIFY importChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importChanged)
    Q_PROPERTY(QString importCardText READ importCardText NOTIFY importChanged)
    Q_PROPERTY(QString importButtonText READ importButtonText NOTIFY importChanged)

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
    enum class Body {
        Loading,       // the first read, or one after a failed read
        Error,         // the read failed
        NotConfigured, // Trakt is not set up on the backend
        Connected,     // the profile is linked
        Connect,       // not linked
    };
    Q_ENUM(Body)

    using ServiceFactory = std::function<std::shared_ptr<const TraktService>()>;
    // What every overlay made from QML asks the backend with (tests install
    // their own; an empty function puts back the real service).
    static void setServiceFactory(ServiceFactory factory);
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Opens an address in the default browser (tests record instead; an
    // empty function puts back the desktop's opener).
    static void setUrlOpener(UrlOpener opener);

    explicit TraktViewController(QObject *parent = nullptr);
    explicit TraktViewController(std::shared_ptr<const TraktService> service, QObject *parent = nullptr);
    ~TraktViewController() override;

    QVariant sessionValue() const;
    // The first session given opens the overlay: the status, the import job
    // and review page 1 are read side by side. Later ones are ignored.
    void setSessionValue(const QVariant &session);
    void setSession(const AuthSessionModel &session);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    NavigatorRoute *route() const { return m_route; }
    void setRoute(NavigatorRoute *route);

    LoadFuture *future() const { return m_future; }
    Body body() const;
    const std::optional<TraktStatusModel> &status() const { return m_status; }
    QString message() const { return m_message.value_or(QString()); }
    bool hasMessage() const { return m_message.has_value(); }

    bool linked() const;
    QString headerTitle() const;
    QString headerSubtitle() const;
    QString connectedUsername() const;

    QString usernameField() const { return m_usernameField; }
    void setUsernameField(const QString &text);
    bool busy() const { return m_busy; }
    const std::optional<TraktDeviceAuthModel> &deviceAuth() const { return m_deviceAuth; }
    bool hasDeviceAuth() const { return m_deviceAuth.has_value(); }
    QString userCode() const { return m_deviceAuth ? m_deviceAuth->userCode : QString(); }
    QString verificationUrl() const { return m_deviceAuth ? m_deviceAuth->verificationUrl : QString(); }
    bool usernameFieldEnabled() const { return !m_deviceAuth && !m_busy; }

    const std::optional<TraktImportJobModel> &importJob() const { return m_importJob; }
    bool hasImportJob() const { return m_importJob.has_value(); }
    bool importDone() const { return m_importJob && m_importJob->done(); }
    bool importing() const { return m_importing; }
    QString importCardText() const;
    QString importButtonText() const;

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

    // "Atualizar" and the error view's retry: the status, the import job and
    // review page 1 again; the code, the user name and the review stay.
    Q_INVOKABLE void reload();
    // "Gerar codigo Trakt", "Ja autorizei", "Desconectar": one at a time.
    Q_INVOKABLE void start();
    Q_INVOKABLE void complete();
    Q_INVOKABLE void disconnect();
    // A tap on the activation address: opened only when http or https.
    Q_INVOKABLE void openVerificationUrl();

    Q_INVOKABLE void importWatched();
    Q_INVOKABLE void openReconciliation();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void sendReconciliationItem(qint64 rowId);
    Q_INVOKABLE void ignoreReconciliationItem(qint64 rowId);
    Q_INVOKABLE void sendReconciliationPage();
    // The pointer has left the rows: the done rows give up their places.
    Q_INVOKABLE void releaseSettledRows();

    // "Voltar" and Escape: closes the route, with no result.
    Q_INVOKABLE void close();

    // Ends every task; later answers are dropped. Idempotent.
    void end();

    // The loads, awaitable by tests.
    QCoro::Task<> loadImportStatus();
    // Loads `page`; asked while a page loads, it is run once that load ends
    // (the latest such wish wins), and the first call awaits both.
    QCoro::Task<> loadReconciliation(qint64 page = 1);

Q_SIGNALS:
    void sessionChanged();
    void navigatorChanged();
    void routeChanged();
    void bodyChanged();
    void messageChanged();
    void usernameFieldChanged();
    void busyChanged();
    void deviceAuthChanged();
    void linkControlsChanged();
    void importChanged();
    void reviewChanged();

private:
    void _setMessage(std::optional<QString> message);
    void _setBusy(bool busy);
    void _setDeviceAuth(std::optional<TraktDeviceAuthModel> auth);
    void _setStatus(TraktStatusModel status);
    void _readStatus();
    QCoro::Task<> _readStatus(quint64 ticket);
    QCoro::Task<> _start();
    QCoro::Task<> _complete(TraktDeviceAuthModel auth);
    QCoro::Task<> _disconnect();
    QCoro::Task<> _importWatched();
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
    bool _isShown() const;

    std::shared_ptr<const TraktService> m_service;
    std::optional<AuthSessionModel> m_session;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_route;
    bool m_ended = false;

    LoadFuture *m_future;
    std::optional<TraktStatusModel> m_status;
    std::optional<QString> m_message;
    QString m_usernameField;
    std::optional<TraktDeviceAuthModel> m_deviceAuth;
    bool m_busy = false;

    std::optional<TraktImportJobModel> m_importJob;
    bool m_importing = false;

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
