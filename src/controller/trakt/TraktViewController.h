#pragma once

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/catalog/LoadFuture.h"
#include "controller/trakt/TraktReviewController.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/trakt/TraktModels.h"
#include "service/trakt/TraktService.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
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
// The review, with its rules on what may go to Trakt, is the
// TraktReviewController this overlay owns (`review`); it reports to the same
// message line.
//
// Created by the overlay with the session and its navigator; every answer
// that comes after it has gone is dropped. UI thread only.
class TraktViewController : public QObject, private TraktReviewHost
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

    // The review: its card, its grid and their sends.
    Q_PROPERTY(telvora::TraktReviewController *review READ review CONSTANT)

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

    TraktReviewController *review() const { return m_review; }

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

    // "Voltar" and Escape: closes the route, with no result.
    Q_INVOKABLE void close();

    // Ends every task; later answers are dropped. Idempotent.
    void end();

    // The import job's read, awaitable by tests.
    QCoro::Task<> loadImportStatus();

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
    void _setImportJob(std::optional<TraktImportJobModel> job);
    // TraktReviewHost
    bool isShown() const override;
    void setMessage(std::optional<QString> message) override { _setMessage(std::move(message)); }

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

    // A child of this object, ended by end().
    TraktReviewController *m_review;

    TaskScope m_tasks;
};

} // namespace telvora
