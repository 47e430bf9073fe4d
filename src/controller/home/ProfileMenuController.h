#pragma once

#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/ProfileModel.h"
#include "service/auth/AuthService.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;
class Navigator;

// The home's account menu: whether its panel is open, the profile being
// switched to, the switch itself and the sign-out.
//
// The panel opens when the pointer enters the trigger and closes closeDelayMs
// after the pointer has left both the trigger and the panel; entering either
// meanwhile keeps it open. The view reports each of the two as hovered or
// not, in whichever order its pointer events come. Every action closes the
// panel at once.
//
// A switch renews the session for the chosen profile and replaces the home
// (and whatever it opened) with a new home of that session; a failure leaves
// the home as it is, without a message. Sign-out deletes the stored session
// and replaces every route with a bare session gate. Both take the navigator
// when they start, and end with their owner: a switch still waiting when the
// menu goes replaces nothing.
//
// Created by the home's menu with it; the timer and the tasks end with it.
class ProfileMenuController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool switching READ isSwitching NOTIFY switchingChanged)
    // The profile being switched to, or -1.
    Q_PROPERTY(qint64 switchingProfileId READ switchingProfileIdValue NOTIFY switchingChanged)
    // The selected profile's id, or -1 without one.
    Q_PROPERTY(qint64 selectedProfileId READ selectedProfileIdValue NOTIFY sessionChanged)

public:
    static constexpr int closeDelayMs = 160;

    explicit ProfileMenuController(QObject *parent = nullptr);
    explicit ProfileMenuController(std::shared_ptr<const AuthService> auth, QObject *parent = nullptr);
    ~ProfileMenuController() override;

    const std::optional<AuthSessionModel> &session() const { return m_session; }
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    void setSession(const AuthSessionModel &session);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);

    bool isOpen() const { return m_open; }
    bool isSwitching() const { return m_switchingProfileId.has_value(); }
    std::optional<qint64> switchingProfileId() const { return m_switchingProfileId; }
    qint64 switchingProfileIdValue() const { return m_switchingProfileId.value_or(-1); }
    qint64 selectedProfileIdValue() const;
    bool isClosing() const;

    // Whether the pointer is over the trigger, or over the open panel.
    Q_INVOKABLE void setTriggerHovered(bool hovered);
    Q_INVOKABLE void setPanelHovered(bool hovered);
    Q_INVOKABLE void closeNow();

    // Ignored while another switch runs and for the selected profile.
    Q_INVOKABLE void selectProfile(const QVariant &profile);
    QCoro::Task<> switchTo(ProfileModel profile);
    Q_INVOKABLE void signOut();
    QCoro::Task<> signOutAndWait();

Q_SIGNALS:
    void sessionChanged();
    void navigatorChanged();
    void openChanged();
    void switchingChanged();

private:
    void _setOpen(bool open);
    // Starts the close delay once the pointer is over neither.
    void _scheduleClose();
    void _setSwitching(std::optional<qint64> profileId);

    std::shared_ptr<const AuthService> m_auth;
    std::optional<AuthSessionModel> m_session;
    QPointer<Navigator> m_navigator;
    ClockTimer *m_closeTimer = nullptr;
    bool m_open = false;
    bool m_triggerHovered = false;
    bool m_panelHovered = false;
    std::optional<qint64> m_switchingProfileId;
    TaskScope m_tasks;
};

} // namespace telvora
