// The home's account menu: its panel opening and closing with the pointer,
// the switch to another profile and the sign-out, each replacing every route
// of the navigator, or nothing when it fails or its menu went first.

#include "support/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/home/ProfileMenuController.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Drives a ProfileMenuController against a fake auth service, a fake clock and a Navigator that
// starts with two routes. Each test builds its own MenuFixture and acts on the menu; where a
// service call is involved, its answer is held back so that the state in between can be checked
// before the call is resolved or failed. The outcome is then read from the navigator: either the
// two recorded route pointers are still in place, or one new route stands alone. The builders here
// give profiles and sessions fixed values, so a test can compare a whole session with the one it
// handed to the service.
ProfileModel profile(qint64 id, const QString &name)
{
    ProfileModel p;
    p.id = id;
    p.accountId = 1;
    p.name = name;
    return p;
}

// The profile whose id equals selectedId is copied into selectedProfile, so 2 selects Rui; an id
// outside 1 to 3 leaves selectedProfile as default-constructed.
AuthSessionModel sessionFor(qint64 selectedId, const QString &accessToken)
{
    AuthSessionModel session;
    session.accessToken = accessToken;
    session.sessionKind = AuthSessionModel::subscriber;
    session.account.login = QStringLiteral("conta");
    session.profiles = {profile(1, QStringLiteral("Ana")), profile(2, QStringLiteral("Rui")),
                        profile(3, QStringLiteral("Bia"))};
    for (const ProfileModel &p : session.profiles) {
        if (p.id == selectedId)
            session.selectedProfile = p;
    }
    return session;
}

// A menu of a home showing Ana's session, with the settings overlay open
// above that home.
struct MenuFixture {
    // Declared first, so the fake clock is in place before the menu is built and is still there
    // when the menu is destroyed.
    FakeClock clock;
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
    Navigator navigator;
    AuthSessionModel session = sessionFor(1, QStringLiteral("ana-token"));
    // Home at index 0 and settings at index 1, kept as identities. After a replacement these
    // pointers are only compared, never dereferenced.
    QList<NavigatorRoute *> routesBefore;
    // Declared last, so it is destroyed before the navigator whose address it was given.
    std::unique_ptr<ProfileMenuController> menu;

    MenuFixture()
    {
        // A braced list is evaluated from left to right, so home is pushed before settings and
        // lies below it.
        routesBefore = {
            navigator.push(AppRoutes::home(), {{QStringLiteral("session"), QVariant::fromValue(session)}},
                           RouteOptions{}),
            navigator.push(AppRoutes::settings(), {}, RouteOptions{.overlay = true, .backdropBlur = 14}),
        };
        menu = std::make_unique<ProfileMenuController>(auth);
        menu->setSession(session);
        menu->setNavigator(&navigator);
    }

    bool routesUntouched() const
    {
        // The depth is compared first, so routeAt() is asked only about a stack of the expected
        // size. Comparing pointers means that a rebuilt pair of the same screens would count as a
        // change.
        return navigator.depth() == routesBefore.size() && navigator.routeAt(0) == routesBefore.at(0)
            && navigator.routeAt(1) == routesBefore.at(1);
    }
    // The name is left empty, so the menu can tell the chosen profile only by its id.
    void selectProfile(qint64 id) { menu->selectProfile(QVariant::fromValue(profile(id, QString()))); }
};

} // namespace

class ProfileMenuControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pointer_data();
    void pointer();
    void switchProfile_data();
    void switchProfile();
    void secondSwitchIgnored();
    void signOut_data();
    void signOut();
    void menuGoneWhileWaiting_data();
    void menuGoneWhileWaiting();
};

void ProfileMenuControllerTest::pointer_data()
{
    // trigger / -trigger: the pointer enters / leaves the trigger; panel /
    // -panel: the same for the panel; close; or milliseconds that pass.
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("open");
    // Emissions of openChanged over the whole script: "trigger -trigger 160 trigger" opens, closes
    // at 160 ms and opens again, which makes 3.
    QTest::addColumn<int>("changes");

    QTest::newRow("pointer enters") << "trigger" << true << 1;
    QTest::newRow("left, 159 ms on") << "trigger -trigger 159" << true << 1;
    QTest::newRow("left, 160 ms on") << "trigger -trigger 160" << false << 2;
    QTest::newRow("into the panel in time") << "trigger -trigger 159 panel 1000" << true << 1;
    // Pointer events may tell of the panel's entry before the trigger's exit.
    QTest::newRow("panel entered before the trigger is left") << "trigger panel -trigger 1000" << true << 1;
    // The wait starts afresh when the panel is left: 100 ms and then 159 ms pass, 259 in all, yet
    // the menu is still open.
    QTest::newRow("out of the panel, 159 ms on") << "trigger -trigger 100 panel -panel 159" << true << 1;
    QTest::newRow("out of the panel, 160 ms on") << "trigger -trigger 100 panel -panel 160" << false << 2;
    // The trigger is hovered again before the panel reports its exit, so that exit must not start
    // a close.
    QTest::newRow("from the panel back to the trigger")
        << "trigger -trigger panel trigger -panel 1000" << true << 1;
    QTest::newRow("closed at once") << "trigger close" << false << 2;
    QTest::newRow("closed at once while closing") << "trigger -trigger close 1000" << false << 2;
    QTest::newRow("left while closed") << "-trigger 1000" << false << 0;
    QTest::newRow("the panel alone opens nothing") << "panel 1000" << false << 0;
    QTest::newRow("back after closing") << "trigger -trigger 160 trigger" << true << 3;
}

void ProfileMenuControllerTest::pointer()
{
    QFETCH(QString, script);
    QFETCH(bool, open);
    QFETCH(int, changes);

    MenuFixture f;
    QSignalSpy changed(f.menu.get(), &ProfileMenuController::openChanged);
    for (const QString &word : script.split(u' ')) {
        // Whatever matches no name is taken as milliseconds. A new word needs its own branch
        // before the last one, since toInt() gives 0 for text that is not a number.
        if (word == QLatin1String("trigger"))
            f.menu->setTriggerHovered(true);
        else if (word == QLatin1String("-trigger"))
            f.menu->setTriggerHovered(false);
        else if (word == QLatin1String("panel"))
            f.menu->setPanelHovered(true);
        else if (word == QLatin1String("-panel"))
            f.menu->setPanelHovered(false);
        else if (word == QLatin1String("close"))
            f.menu->closeNow();
        else
            f.clock.advance(word.toInt());
    }
    QCOMPARE(f.menu->isOpen(), open);
    QCOMPARE(changed.count(), changes);
    // Checked for a closed menu only, because a script such as "trigger -trigger 159" ends open
    // with the wait still running.
    if (!open)
        QVERIFY(!f.menu->isClosing());
}

void ProfileMenuControllerTest::switchProfile_data()
{
    QTest::addColumn<qint64>("profileId");
    QTest::addColumn<bool>("renewed");
    QTest::addColumn<bool>("asked");

    // The value of renewed plays no part in this row: no request is made, and the test returns
    // before using it.
    QTest::newRow("the selected profile") << qint64(1) << true << false;
    QTest::newRow("another profile, renewed") << qint64(2) << true << true;
    QTest::newRow("another profile, refused") << qint64(2) << false << true;
}

void ProfileMenuControllerTest::switchProfile()
{
    QFETCH(qint64, profileId);
    QFETCH(bool, renewed);
    QFETCH(bool, asked);

    MenuFixture f;
    // Keeps the answer back until resolve() or fail() below, so that the waiting state can be
    // observed.
    f.auth->selectProfileCall.holdAll();
    f.menu->setTriggerHovered(true);
    QSignalSpy switching(f.menu.get(), &ProfileMenuController::switchingChanged);

    f.selectProfile(profileId);
    QCOMPARE(f.auth->selectProfileCall.count(), asked ? 1 : 0);
    if (!asked) {
        QCOMPARE(switching.count(), 0);
        QVERIFY(f.menu->isOpen());
        QVERIFY(f.routesUntouched());
        return;
    }
    QCOMPARE(f.auth->selectProfileCall.args.first().id, profileId);
    QCOMPARE(f.menu->switchingProfileIdValue(), profileId);
    QVERIFY(f.menu->isSwitching());
    QVERIFY(f.routesUntouched());

    const AuthSessionModel next = sessionFor(profileId, QStringLiteral("rui-token"));
    if (renewed)
        f.auth->selectProfileCall.last()->resolve(next);
    else
        f.auth->selectProfileCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));

    // Checked straight after the answer, with no event loop run in between, so the menu has to
    // react within resolve() or fail().
    QVERIFY(!f.menu->isSwitching());
    QCOMPARE(f.menu->switchingProfileIdValue(), qint64(-1));
    // One emission when the switch begins and one when it ends, whether it succeeded or not.
    QCOMPARE(switching.count(), 2);
    if (!renewed) {
        QVERIFY(f.routesUntouched());
        return;
    }
    QVERIFY(!f.menu->isOpen());
    QCOMPARE(f.navigator.depth(), 1);
    const NavigatorRoute *home = f.navigator.currentRoute();
    // A depth of 1 would also result from merely closing the overlay; a pointer that was not there
    // before shows that home itself was replaced.
    QVERIFY(!f.routesBefore.contains(home));
    QCOMPARE(home->screen().toUrl(), AppRoutes::home());
    QCOMPARE(home->properties().value(QStringLiteral("session")).value<AuthSessionModel>(), next);
}

void ProfileMenuControllerTest::secondSwitchIgnored()
{
    MenuFixture f;
    f.auth->selectProfileCall.holdAll();
    f.selectProfile(2);
    f.selectProfile(3);
    // The choice of profile 3 is dropped while the request for 2 is held, so last() below still
    // means the request for 2.
    QCOMPARE(f.auth->selectProfileCall.count(), 1);
    QCOMPARE(f.menu->switchingProfileIdValue(), qint64(2));

    const AuthSessionModel next = sessionFor(2, QStringLiteral("rui-token"));
    f.auth->selectProfileCall.last()->resolve(next);
    QCOMPARE(f.navigator.depth(), 1);
    QCOMPARE(
        f.navigator.currentRoute()->properties().value(QStringLiteral("session")).value<AuthSessionModel>(),
        next);
}

void ProfileMenuControllerTest::signOut_data()
{
    QTest::addColumn<bool>("loggedOut");
    QTest::newRow("session deleted") << true;
    QTest::newRow("session file kept") << false;
}

void ProfileMenuControllerTest::signOut()
{
    QFETCH(bool, loggedOut);

    MenuFixture f;
    f.auth->logoutCall.holdAll();
    f.menu->setTriggerHovered(true);
    f.menu->signOut();
    // The panel closes as soon as sign-out is asked for, while the routes wait for the answer.
    QVERIFY(!f.menu->isOpen());
    QCOMPARE(f.auth->logoutCall.count(), 1);
    QVERIFY(f.routesUntouched());

    if (loggedOut)
        f.auth->logoutCall.last()->resolve(Done{});
    else
        f.auth->logoutCall.last()->fail(QStringLiteral("Nao foi possivel apagar a sessao."),
                                        Failure::Kind::storage);
    if (!loggedOut) {
        QVERIFY(f.routesUntouched());
        return;
    }
    QCOMPARE(f.navigator.depth(), 1);
    const NavigatorRoute *gate = f.navigator.currentRoute();
    QCOMPARE(gate->screen().toUrl(), AppRoutes::sessionGate());
    // The gate is opened without properties, so no session is passed on to it.
    QVERIFY(gate->properties().isEmpty());
}

void ProfileMenuControllerTest::menuGoneWhileWaiting_data()
{
    QTest::addColumn<bool>("switching");
    QTest::newRow("switch") << true;
    QTest::newRow("sign-out") << false;
}

void ProfileMenuControllerTest::menuGoneWhileWaiting()
{
    QFETCH(bool, switching);

    MenuFixture f;
    f.auth->selectProfileCall.holdAll();
    f.auth->logoutCall.holdAll();
    if (switching)
        f.selectProfile(2);
    else
        f.menu->signOut();
    // The menu goes while its call is unanswered. The fixture still shares ownership of the auth
    // service, so the call can be answered afterwards.
    f.menu.reset();
    // Both calls are answered with success, since that is the outcome that would replace the
    // routes; a failure leaves them in place even with a living menu.
    if (switching)
        f.auth->selectProfileCall.last()->resolve(sessionFor(2, QStringLiteral("rui-token")));
    else
        f.auth->logoutCall.last()->resolve(Done{});
    QVERIFY(f.routesUntouched());
}

QTEST_GUILESS_MAIN(ProfileMenuControllerTest)
#include "tst_profile_menu_controller.moc"
