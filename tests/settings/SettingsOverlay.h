#pragma once

// The settings overlay's controller over the fake backend, as its tests and
// its tabs' share it: one overlay over a home with its fakes, its own data
// folder and the session stored as the sign-in left it, and the actions the
// tests start on it.

#include "SettingsFakes.h"

#include "support/AuthTestSupport.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/settings/SettingsViewController.h"
#include "support/FakeClock.h"

#include <QMetaType>
#include <QObject>

#include <memory>

namespace telvora::test {

inline const QString avatarBase = QStringLiteral("http://av.test/");

inline AuthSessionModel storedNow()
{
    return test::runTask(SessionStorageService().read()).value();
}

// One overlay over a home, with its fakes, a data folder of its own and the
// session stored as the sign-in left it.
struct Overlay {
    AuthFixture files;
    std::shared_ptr<FakeSettingsService> settings = std::make_shared<FakeSettingsService>();
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
    Navigator navigator;
    AuthSessionModel session;
    NavigatorRoute *homeRoute = nullptr;
    NavigatorRoute *settingsRoute = nullptr;
    QList<AuthSessionModel> told; // sessions handed to the home
    std::unique_ptr<SettingsViewController> view;
    AppConfig previousConfig = AppConfig::current();

    explicit Overlay(AuthSessionModel opened = settingsSession(), bool answerFirstRead = true, int quota = 5)
        : session(std::move(opened))
    {
        AppConfig config = previousConfig;
        config.avatarBaseUrl = avatarBase;
        AppConfig::setCurrent(config);
        test::runTask(SessaoService::instance().save(session));
        homeRoute = navigator.push(
            AppRoutes::home(), {{QStringLiteral("session"), QVariant::fromValue(session)}}, RouteOptions{});
        settingsRoute = navigator.push(AppRoutes::settings(), {},
                                       RouteOptions{.overlay = true, .backdropBlur = 14});
        settings->loadCall.holdAll();
        view = std::make_unique<SettingsViewController>(SettingsViewController::Services{settings, auth});
        view->setNavigator(&navigator);
        view->setRoute(settingsRoute);
        view->setSessionChangedHandler([this](const AuthSessionModel &s) { told.append(s); });
        view->setSession(session);
        if (answerFirstRead)
            settings->loadCall.last()->resolve(settingsOf(session, quota));
    }
    ~Overlay()
    {
        view.reset();
        settings->endUnanswered();
        auth->selectProfileCall.endUnanswered();
        AppConfig::setCurrent(previousConfig);
    }
};

inline ProfileMutationResult mutation(QList<ProfileModel> profiles, int maxProfiles = 5)
{
    return ProfileMutationResult{std::move(profiles), maxProfiles};
}

enum class Action { identity, sendCode, confirmCode, password, saveProfile, deleteProfile };

inline void start(Overlay &o, Action action)
{
    SettingsViewController &v = *o.view;
    switch (action) {
    case Action::identity: v.identity()->saveIdentity(); break;
    case Action::sendCode: v.identity()->sendEmailValidationCode(); break;
    case Action::confirmCode: v.identity()->confirmEmailValidationCode(); break;
    case Action::password: v.identity()->changePassword(); break;
    case Action::saveProfile:
        if (!v.profiles()->editorOpen())
            v.profiles()->startCreateProfile();
        v.profiles()->setProfileName(QStringLiteral("Novo"));
        v.profiles()->saveProfile();
        break;
    case Action::deleteProfile:
        v.profiles()->confirmDeleteProfile(settingsProfile(2, QStringLiteral("Rui")));
        v.profiles()->answerDeleteProfile(true);
        break;
    }
}

inline int calls(const Overlay &o, Action action)
{
    switch (action) {
    case Action::identity: return o.settings->identityCall.count();
    case Action::sendCode: return o.settings->sendCodeCall.count();
    case Action::confirmCode: return o.settings->confirmCodeCall.count();
    case Action::password: return o.settings->passwordCall.count();
    case Action::saveProfile: return o.settings->createCall.count();
    case Action::deleteProfile: return o.settings->deleteCall.count();
    }
    return -1;
}

inline void holdAll(Overlay &o)
{
    o.settings->identityCall.holdAll();
    o.settings->sendCodeCall.holdAll();
    o.settings->confirmCodeCall.holdAll();
    o.settings->passwordCall.holdAll();
    o.settings->createCall.holdAll();
    o.settings->updateCall.holdAll();
    o.settings->deleteCall.holdAll();
}

inline bool busy(const SettingsViewController &v, Action action)
{
    switch (action) {
    case Action::identity: return v.identity()->savingIdentity();
    case Action::sendCode: return v.identity()->sendingCode();
    case Action::confirmCode: return v.identity()->confirmingCode();
    case Action::password: return v.identity()->changingPassword();
    case Action::saveProfile:
    case Action::deleteProfile: return v.profiles()->savingProfile();
    }
    return false;
}

inline QStringList namesOf(const QList<ProfileModel> &profiles)
{
    QStringList names;
    for (const ProfileModel &p : profiles)
        names.append(p.name);
    return names;
}

// The tests of the overlay and its tabs: one clock for the whole run, so that
// requests that outlive a test function keep none of its timers.
class SettingsOverlayTest : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<FakeClock> m_clock;

private Q_SLOTS:
    void initTestCase() { m_clock = std::make_unique<FakeClock>(); }
    void cleanupTestCase() { m_clock.reset(); }
};

} // namespace telvora::test

Q_DECLARE_METATYPE(telvora::test::Action)
