#pragma once

#include "controller/gate/AuthController.h"
#include "core/Failure.h"
#include "core/FrameWait.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace telvora {

// The session gate's logic: restores the stored session, validates a restored
// one with the server, and decides which screen comes before (and finally
// opens) the home. SessionGateView only shows what this says: `screen` with
// its `screenKey` (a new key builds a fresh screen, the same key keeps the
// screen and hands it the new session), or the validation page.
//
// A pure state machine: the view provides the frame wait (`frameWait`);
// without one the gate does not wait for frames. Owned by its view; every
// wait is followed by a check that the gate still exists and, for
// validations, that no newer run has started.
class SessionGateController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Screen screen READ screen NOTIFY stateChanged)
    Q_PROPERTY(QString screenKey READ screenKey NOTIFY stateChanged)
    Q_PROPERTY(bool startAtList READ startAtList NOTIFY stateChanged)
    Q_PROPERTY(ValidationStep validationStep READ validationStep NOTIFY stateChanged)
    Q_PROPERTY(QString validationTitle READ validationTitle NOTIFY stateChanged)
    Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY stateChanged)
    Q_PROPERTY(bool validationFailed READ validationFailed NOTIFY stateChanged)
    Q_PROPERTY(QVariant session READ sessionValue NOTIFY stateChanged)
    Q_PROPERTY(telvora::AuthController *auth READ auth CONSTANT)
    Q_PROPERTY(telvora::FrameWait *frameWait READ frameWait WRITE setFrameWait NOTIFY frameWaitChanged)

public:
    // What the gate shows. QML compares against these, and QML reaches only
    // enum values that begin with a capital.
    enum class Screen { Validation, Login, Register, Onboarding, Profiles, Home };
    Q_ENUM(Screen)
    enum class ValidationStep { restoringLocal, refreshingToken, selectingProfile, error, idle };
    Q_ENUM(ValidationStep)
    enum class PreHomeMode { login, registerAccount };

    explicit SessionGateController(QObject *parent = nullptr);
    ~SessionGateController() override;

    Screen screen() const { return m_screen; }
    QString screenKey() const { return m_screenKey; }
    bool startAtList() const { return m_startAtList; }
    ValidationStep validationStep() const { return m_validationStep; }
    // The step's name as the code spells it ("restoringLocal", ...).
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

    FrameWait *frameWait() const { return m_frameWait; }
    void setFrameWait(FrameWait *wait);

    // Starts the restore; the view calls it once it is shown.
    Q_INVOKABLE void start();

    // Callbacks of the screens the gate shows.
    Q_INVOKABLE void acceptSessionFrom(telvora::AuthController *controller);
    void acceptSession(const AuthSessionModel &session);
    void acceptOnboardingSession(const AuthSessionModel &session);
    // The onboarding's finished session (an AuthSessionModel).
    Q_INVOKABLE void acceptOnboardingSessionValue(const QVariant &session);
    Q_INVOKABLE void showRegister();
    Q_INVOKABLE void showLogin();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void logout();

    // The steps themselves, awaitable by tests.
    QCoro::Task<> restore();
    QCoro::Task<> validateRestoredSubscriberSession();
    QCoro::Task<> clearSession();

    static QString friendlyValidationError(const Failure &failure);

Q_SIGNALS:
    void stateChanged();
    void frameWaitChanged();

private:
    QCoro::Task<> _waitFrame();
    QCoro::Task<bool> _settleBootFrame(); // false when the gate went away
    // The failure that stops a validation after an auth step, if any.
    std::optional<Failure> _validationFailure() const;
    void _decide();

    AuthController *m_auth;
    QPointer<FrameWait> m_frameWait;
    bool m_started = false;

    bool m_restored = false;
    bool m_sessionValidated = false;
    int m_validationGeneration = 0;
    QString m_validationError;
    ValidationStep m_validationStep = ValidationStep::restoringLocal;
    PreHomeMode m_preHomeMode = PreHomeMode::login;
    bool m_onboardingCompleted = false;

    Screen m_screen = Screen::Validation;
    QString m_screenKey;
    bool m_startAtList = false;
    // The restore, validations and sign-out the gate starts, and their
    // awaits; they end with the gate.
    TaskScope m_tasks;
};

} // namespace telvora
