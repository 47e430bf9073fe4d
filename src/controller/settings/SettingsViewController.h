#pragma once

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/catalog/LoadFuture.h"
#include "controller/settings/SettingsIdentityController.h"
#include "controller/settings/SettingsProfilesController.h"
#include "controller/settings/SettingsSessionState.h"
#include "controller/settings/SettingsTabHost.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/settings/AccountSettingsModel.h"
#include "service/auth/AuthService.h"
#include "service/settings/AccountSettingsService.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace telvora {

class HomeScreenController;

// The settings overlay of a signed-in user: the account's data with the
// e-mail validation, the profiles with their avatars, and the password, over
// the blurred home.
//
// This is the overlay's shell: the body (the first read loading, its
// failure, or the shown settings, which a reload keeps on screen until its
// answer arrives), the current tab, the one message line and the session.
// The tabs' state lives in the two controllers it owns and hands to QML:
// `identity` (the account's fields, the e-mail validation with its code's
// countdown, and the password) and `profiles` (the profile editor with its
// avatars, the delete question and the profile switch). They report their
// messages and changes through SettingsTabHost.
//
// Identity and e-mail changes replace the session's account; profile changes
// replace its profiles (keeping, renewing or dropping the selected one), and
// each is stored before the screen follows; profile changes are then handed
// to the home (`sessionTarget`).
//
// Created by the overlay with the session, the home and the navigator; ends
// with it, and its tabs with it. The overlay's own continuations end then,
// while the requests run on to their end and store what they bring (see
// SettingsSessionState). UI thread only.
class SettingsViewController : public QObject, private SettingsTabHost
{
    Q_OBJECT
    QML_ELEMENT
    // The session the overlay opens with (read once, at the first set).
    Q_PROPERTY(QVariant session READ openingSessionValue WRITE setSessionValue NOTIFY openingSessionChanged)
    // The overlay's current session: what closing returns.
    Q_PROPERTY(QVariant currentSession READ currentSessionValue NOTIFY currentSessionChanged)
    Q_PROPERTY(telvora::HomeScreenController *sessionTarget READ sessionTarget WRITE setSessionTarget NOTIFY
                   sessionTargetChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(telvora::NavigatorRoute *route READ route WRITE setRoute NOTIFY routeChanged)

    Q_PROPERTY(telvora::LoadFuture *future READ future CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(Tab currentTab READ currentTab WRITE selectTab NOTIFY currentTabChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY messageChanged)

    // The tabs "Dados da conta" and "Senha", and "Perfis".
    Q_PROPERTY(telvora::SettingsIdentityController *identity READ identity CONSTANT)
    Q_PROPERTY(telvora::SettingsProfilesController *profiles READ profiles CONSTANT)

    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(double wideLayoutMinWidth READ wideLayoutMinWidth CONSTANT)

public:
    enum class Body {
        Loading, // the first read, or one after a failed read
        Error,   // the read failed
        Content, // the shown settings, also while a newer read runs
    };
    Q_ENUM(Body)

    enum class Tab {
        Identity, // "Dados da conta"
        Profiles, // "Perfis"
        Password, // "Senha"
    };
    Q_ENUM(Tab)

    struct Services {
        std::shared_ptr<const AccountSettingsService> settings;
        std::shared_ptr<const AuthService> auth;
        static Services real();
    };
    using ServicesFactory = std::function<Services()>;
    // What every overlay made from QML asks the backend with (tests install
    // their own; an empty function puts back the real services).
    static void setServicesFactory(ServicesFactory factory);

    explicit SettingsViewController(QObject *parent = nullptr);
    explicit SettingsViewController(Services services, QObject *parent = nullptr);
    ~SettingsViewController() override;

    QVariant openingSessionValue() const;
    // The first session given starts the overlay: it becomes the current
    // session and the first read starts. Later ones are ignored.
    void setSessionValue(const QVariant &session);
    void setSession(const AuthSessionModel &session);
    const AuthSessionModel &currentSession() const { return m_state->session; }
    QVariant currentSessionValue() const;
    bool isStarted() const { return m_openingSession.has_value(); }
    bool isEnded() const { return m_ended; }

    HomeScreenController *sessionTarget() const override;
    void setSessionTarget(HomeScreenController *target);
    // Receives the session after each saved profile change (instead of, or
    // besides, the home), also after the overlay has gone.
    void setSessionChangedHandler(std::function<void(const AuthSessionModel &)> handler);
    Navigator *navigator() const override { return m_navigator; }
    void setNavigator(Navigator *navigator);
    NavigatorRoute *route() const { return m_route; }
    void setRoute(NavigatorRoute *route);

    LoadFuture *future() const { return m_future; }
    Body body() const;
    Tab currentTab() const { return m_tab; }
    QString message() const { return m_message.value_or(QString()); }
    bool hasMessage() const { return m_message.has_value(); }
    const std::optional<AccountSettingsModel> &shown() const override { return m_shown; }

    SettingsIdentityController *identity() const { return m_identity; }
    SettingsProfilesController *profiles() const { return m_profiles; }

    QString versionText() const;
    double wideLayoutMinWidth() const;

    // "Atualizar" and the error view's retry: clears the message and reads
    // the settings again; the identity fields follow the answer.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void selectTab(telvora::SettingsViewController::Tab tab);

    // Closes the overlay's route with the current session as its result.
    Q_INVOKABLE void closeSettings();

    // Ends every continuation of the overlay and of its tabs; requests
    // already sent run on and store their result. Idempotent.
    void end();

Q_SIGNALS:
    void openingSessionChanged();
    void currentSessionChanged();
    void sessionTargetChanged();
    void navigatorChanged();
    void routeChanged();
    void bodyChanged();
    void currentTabChanged();
    void messageChanged();
    // The shown settings changed (the tabs tell QML through their own).
    void shownChanged();

private:
    // SettingsTabHost
    bool isLive() const override { return isStarted() && !m_ended; }
    bool isShown() const override;
    void setMessage(std::optional<QString> message) override;
    void tellSessionChanged() override { Q_EMIT currentSessionChanged(); }
    void showCurrentSession() override;
    void changed() override;

    // Every change of the overlay's state ends in changed(): the tabs' derived
    // values follow it.
    template<typename Change>
    void _change(Change change);

    QCoro::Task<> _load(quint64 ticket);
    void _setShown(AccountSettingsModel shown);

    Services m_services;
    std::optional<AuthSessionModel> m_openingSession;
    std::shared_ptr<SettingsSessionState> m_state;
    QPointer<HomeScreenController> m_sessionTarget;
    std::function<void(const AuthSessionModel &)> m_sessionChangedHandler;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_route;
    bool m_ended = false;

    LoadFuture *m_future;
    std::optional<AccountSettingsModel> m_shown;
    Tab m_tab = Tab::Identity;
    std::optional<QString> m_message;

    // Children of this object, ended by end().
    SettingsIdentityController *m_identity;
    SettingsProfilesController *m_profiles;

    TaskScope m_tasks;
};

} // namespace telvora
