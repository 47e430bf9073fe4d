#pragma once

#include "controller/AuthController.h"
#include "model/AuthSessionModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

namespace telvora {

// The session gate's logic: restores the stored session, validates a restored
// one with the server, and decides which screen comes before (and finally
// opens) the home. SessionGateView only shows what this says: `screen` with
// its `screenKey` (a new key builds a fresh screen, the same key keeps the
// screen and hands it the new session), or the validation page.
//
// Owned by its view; every wait is followed by a check that the gate still
// exists and, for validations, that no newer run has started.
class SessionGateController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString screen READ screen NOTIFY stateChanged)
    Q_PROPERTY(QString screenKey READ screenKey NOTIFY stateChanged)
    Q_PROPERTY(bool startAtList READ startAtList NOTIFY stateChanged)
    Q_PROPERTY(QString validationStep READ validationStepName NOTIFY stateChanged)
    Q_PROPERTY(QString validationTitle READ validationTitle NOTIFY stateChanged)
    Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY stateChanged)
    Q_PROPERTY(bool validationFailed READ validationFailed NOTIFY stateChanged)
    Q_PROPERTY(QVariant session READ sessionValue NOTIFY stateChanged)
    Q_PROPERTY(telvora::AuthController *auth READ auth CONSTANT)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    enum class ValidationStep { restoringLocal, refreshingToken, selectingProfile, error, idle };
    enum class PreHomeMode { login, registerAccount };

    // Waits until the frame being drawn is finished. Replaced by tests.
    using FrameWait = std::function<QCoro::Task<>(QObject *owner)>;

    explicit SessionGateController(QObject *parent = nullptr);
    ~SessionGateController() override;

    QString screen() const { return m_screen; }
    QString screenKey() const { return m_screenKey; }
    bool startAtList() const { return m_startAtList; }
    ValidationStep validationStep() const { return m_validationStep; }
    QString validationStepName() const;
    QString validationTitle() const;
    QString validationMessage() const;
    bool validationFailed() const { return m_validationStep == ValidationStep::error; }
    QVariant sessionValue() const;
    const std::optional<AuthSessionModel> &session() const { return m_auth->session(); }
    AuthController *auth() const { return m_auth; }
    bool restored() const { return m_restored; }
    bool sessionValidated() const { return m_sessionValidated; }
    int validationGeneration() const { return m_validationGeneration; }

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    void setFrameWait(FrameWait wait) { m_frameWait = std::move(wait); }

    // Starts the restore; the view calls it once it is shown.
    Q_INVOKABLE void start();

    // Callbacks of the screens the gate shows.
    Q_INVOKABLE void acceptSessionFrom(telvora::AuthController *controller);
    void acceptSession(const AuthSessionModel &session);
    void acceptOnboardingSession(const AuthSessionModel &session);
    Q_INVOKABLE void showRegister();
    Q_INVOKABLE void showLogin();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void logout();

    // The steps themselves, awaitable by tests.
    QCoro::Task<> restore();
    QCoro::Task<> validateRestoredSubscriberSession();
    QCoro::Task<> clearSession();

    static QString friendlyValidationError(const QString &failure);

Q_SIGNALS:
    void stateChanged();
    void windowChanged();

private:
    QCoro::Task<> _waitFrame();
    QCoro::Task<bool> _settleBootFrame(); // false when the gate went away
    void _throwIfValidationFailed() const;
    void _decide();

    AuthController *m_auth;
    QPointer<QQuickWindow> m_window;
    FrameWait m_frameWait;
    bool m_started = false;

    bool m_restored = false;
    bool m_sessionValidated = false;
    int m_validationGeneration = 0;
    QString m_validationError;
    ValidationStep m_validationStep = ValidationStep::restoringLocal;
    PreHomeMode m_preHomeMode = PreHomeMode::login;
    bool m_onboardingCompleted = false;

    QString m_screen;
    QString m_screenKey;
    bool m_startAtList = false;
};

} // namespace telvora
