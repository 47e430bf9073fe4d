// The settings overlay's profiles tab over a fake backend: the profile
// changes' session rules (the stored session read back from a temporary data
// folder), the editor and its avatars, the name rules, the quota, the delete
// dialog, and the profile switch, also one that lands after the overlay has
// gone.

#include "SettingsOverlay.h"

#include "controller/home/HomeScreenController.h"
#include "controller/settings/SettingsProfilesController.h"

#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

// Drives the profiles tab through its public calls while the backend's answers are held, so a test
// chooses when an answer lands and can check the state on both sides of it. Tests build an
// Overlay, start an action, resolve or fail the recorded call, then compare what the view shows
// with the session it keeps and the one in storage. Slots ending in _data supply the rows that the
// slot of the same name fetches. Profile changes are answered through the settings service and
// switches through the auth service, and a switch ends in the navigator with a new home route.
class SettingsProfilesControllerTest : public SettingsOverlayTest
{
    Q_OBJECT

private Q_SLOTS:
    void profileSessionRules_data();
    void profileSessionRules();
    void failedProfileChangeKeepsEverything();
    void profileEditor();
    void profileNameRules_data();
    void profileNameRules();
    void quotaChecks();
    void deleteDialog_data();
    void deleteDialog();
    void profileSwitch_data();
    void profileSwitch();
    void quickSecondSwitchIgnored();
    void lateSwitch_data();
    void lateSwitch();
};

void SettingsProfilesControllerTest::profileSessionRules_data()
{
    QTest::addColumn<qint64>("selectedBefore"); // 0: none
    QTest::addColumn<QList<ProfileModel>>("returned");
    QTest::addColumn<qint64>("selectedAfter"); // 0: none
    QTest::addColumn<QString>("selectedName");

    const ProfileModel ana = settingsProfile(1, QStringLiteral("Ana"),
                                             QStringLiteral("http://img.test/a.png"));
    // Same id as Ana with another name and avatar, so the selection survives only if it is matched
    // by id; a match on name would lose it.
    const ProfileModel renamed = settingsProfile(1, QStringLiteral("Aninha"),
                                                 QStringLiteral("http://av.test/b.png"));
    const ProfileModel rui = settingsProfile(2, QStringLiteral("Rui"));
    QTest::newRow("selected profile kept")
        << qint64(1) << QList<ProfileModel>{ana, rui} << qint64(1) << "Ana";
    QTest::newRow("selected profile renamed")
        << qint64(1) << QList<ProfileModel>{renamed, rui} << qint64(1) << "Aninha";
    // Id 1 is missing from the answer, so the selection must become empty and not move on to Rui.
    QTest::newRow("selected profile gone") << qint64(1) << QList<ProfileModel>{rui} << qint64(0) << "";
    // Ana is in the list here too, but a profile change must not select a profile by itself.
    QTest::newRow("none selected stays none")
        << qint64(0) << QList<ProfileModel>{ana, rui} << qint64(0) << "";
}

// Runs one edit per row and checks that the session follows the answer, not the typed text: the
// first row types "Aninha", the server returns "Ana", and "Ana" is what must remain.
void SettingsProfilesControllerTest::profileSessionRules()
{
    QFETCH(qint64, selectedBefore);
    QFETCH(QList<ProfileModel>, returned);
    QFETCH(qint64, selectedAfter);
    QFETCH(QString, selectedName);

    Overlay o(settingsSession(selectedBefore));
    holdAll(o);
    o.view->profiles()->startEditProfile(settingsProfile(1, QStringLiteral("Ana")));
    o.view->profiles()->setProfileName(QStringLiteral("Aninha"));
    o.view->profiles()->saveProfile();
    // The 4 is the quota carried by the answer; it must reach both profileQuota() and the shown
    // maxProfiles below.
    o.settings->updateCall.last()->resolve(mutation(returned, 4));
    // Waits with the event loop running, because a successful answer need not be settled when
    // resolve() returns.
    QTRY_VERIFY(!o.view->profiles()->savingProfile());

    const AuthSessionModel session = o.view->currentSession();
    QCOMPARE(session.profiles, returned);
    QCOMPARE(session.selectedProfile.has_value(), selectedAfter != 0);
    if (selectedAfter) {
        QCOMPARE(session.selectedProfile->id, selectedAfter);
        QCOMPARE(session.selectedProfile->name, selectedName);
        // Comparing with the first returned profile works because both rows that keep a selection
        // put id 1 first in the list.
        QCOMPARE(session.selectedProfile->avatarUrl, returned.first().avatarUrl);
    }
    // Tokens, account and kind stay as they were.
    QCOMPARE(session.accessToken, o.session.accessToken);
    QCOMPARE(session.refreshToken, o.session.refreshToken);
    QCOMPARE(session.account, o.session.account);
    QCOMPARE(session.sessionKind, o.session.sessionKind);
    QCOMPARE(storedNow(), session);
    // Comparing the whole list catches a missed notification as well as a second one.
    QCOMPARE(o.told, QList<AuthSessionModel>{session});
    QCOMPARE(o.view->profiles()->profileQuota(), 4);
    QCOMPARE(o.view->shown()->profiles, returned);
    QCOMPARE(o.view->shown()->maxProfiles, 4);
    // The controller reports no selection as -1, while the table above writes it as 0.
    QCOMPARE(o.view->profiles()->shownSelectedProfileIdValue(), selectedAfter ? selectedAfter : qint64(-1));
    QCOMPARE(o.view->message(), QStringLiteral("Perfil atualizado com sucesso."));
    // Success closes the editor and drops the draft name and avatar, so the next edit starts
    // empty; a failure keeps them, as the next test shows.
    QVERIFY(!o.view->profiles()->editorOpen());
    QCOMPARE(o.view->profiles()->profileName(), QString());
    QVERIFY(!o.view->profiles()->selectedAvatar());
}

// A failed save must lose nothing: the draft stays open for another try, and the session in
// memory, in storage and on screen is still the one from before, with no observer told.
void SettingsProfilesControllerTest::failedProfileChangeKeepsEverything()
{
    Overlay o;
    holdAll(o);
    o.view->profiles()->startCreateProfile();
    o.view->profiles()->setProfileName(QStringLiteral("Novo"));
    // Opening the editor has already picked an avatar, so it is remembered here to prove that the
    // failure does not replace it.
    const std::optional<QString> avatar = o.view->profiles()->selectedAvatar();
    o.view->profiles()->saveProfile();
    // As the service fails an answer whose profile list is missing.
    o.settings->createCall.last()->fail(QStringLiteral("profiles: required list missing"),
                                        Failure::Kind::parse);
    // Checked without waiting, so the failure has to be settled by the time fail() returns.
    QVERIFY(!o.view->profiles()->savingProfile());
    QCOMPARE(o.view->message(), QStringLiteral("profiles: required list missing"));
    QVERIFY(o.view->profiles()->editorOpen());
    QCOMPARE(o.view->profiles()->profileName(), QStringLiteral("Novo"));
    QCOMPARE(o.view->profiles()->selectedAvatar(), avatar);
    QCOMPARE(o.view->currentSession(), o.session);
    QCOMPARE(storedNow(), o.session);
    QCOMPARE(o.view->shown()->profiles, o.session.profiles);
    QVERIFY(o.told.isEmpty());
}

void SettingsProfilesControllerTest::profileEditor()
{
    Overlay o;
    holdAll(o);
    // Builds the expected address of the first option for a seed, which is the seed followed by
    // "-0".
    const auto first = [](const QString &seed) {
        return avatarBase + QStringLiteral("shapes/png?seed=") + seed + QStringLiteral("-0&size=96");
    };

    o.view->profiles()->startCreateProfile();
    QVERIFY(o.view->profiles()->editorOpen());
    QVERIFY(!o.view->profiles()->editingExisting());
    // The counter goes from 0 to 1 when the editor opens, and that 1 ends the seed "joao-novo-1".
    // With no name typed the name part is left out, and "novo" stands where an existing profile
    // has its id.
    QCOMPARE(o.view->profiles()->avatarShuffleCounter(), 1);
    QCOMPARE(o.view->profiles()->selectedAvatar(),
             std::optional<QString>(first(QStringLiteral("joao-novo-1"))));
    QCOMPARE(o.view->profiles()->avatarOptions().size(), 8);

    // Typing alone leaves the options; the next change follows the name.
    o.view->profiles()->setProfileName(QStringLiteral("Ana Maria"));
    QCOMPARE(o.view->profiles()->avatarOptions().first(), first(QStringLiteral("joao-novo-1")));
    o.view->profiles()->shuffleProfileAvatars();
    QCOMPARE(o.view->profiles()->avatarShuffleCounter(), 2);
    // The shuffle raises the counter to 2 and reads the typed name, whose blank is
    // percent-encoded: "Ana Maria" becomes "Ana%20Maria" in the address.
    QCOMPARE(o.view->profiles()->avatarOptions().first(), first(QStringLiteral("joao-Ana%20Maria-novo-2")));
    // A shuffle also moves the selection to the new first option.
    QCOMPARE(o.view->profiles()->selectedAvatar(),
             std::optional<QString>(o.view->profiles()->avatarOptions().first()));

    // Takes an option other than the first, so that a selection wrongly reset to the first would
    // be noticed.
    const QString third = o.view->profiles()->avatarOptions().at(2);
    o.view->profiles()->selectProfileAvatar(third);
    QCOMPARE(o.view->profiles()->selectedAvatarText(), third);

    // The selected address stays when the options move on.
    o.view->profiles()->setProfileName(QStringLiteral("Bia"));
    o.view->selectTab(SettingsViewController::Tab::Profiles);
    // Proves that choosing the tab rebuilt the options for "Bia"; without this check the next one
    // would pass even if nothing had changed.
    QVERIFY(!o.view->profiles()->avatarOptions().contains(third));
    QCOMPARE(o.view->profiles()->selectedAvatarText(), third);
    o.view->profiles()->saveProfile();
    // A create is sent without an id, where the edit further down sends 2.
    QCOMPARE(o.settings->createCall.args.first(), (ProfileArgs{std::nullopt, QStringLiteral("Bia"), third}));
    // Ends the running save, so the edit below starts with none in progress.
    o.settings->createCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));

    // An edit starts from the stored avatar, made editable.
    o.view->profiles()->startEditProfile(
        settingsProfile(2, QStringLiteral("Rui"), QStringLiteral("http://av.test/x/svg?seed=r")));
    QVERIFY(o.view->profiles()->editingExisting());
    QCOMPARE(o.view->profiles()->profileName(), QStringLiteral("Rui"));
    // Opening an edit leaves the counter at the 2 reached by the shuffle.
    QCOMPARE(o.view->profiles()->avatarShuffleCounter(), 2);
    // The stored address ends its path in svg and the editor turns that into png, keeping the
    // query; the save then sends the png address.
    QCOMPARE(o.view->profiles()->selectedAvatarText(), QStringLiteral("http://av.test/x/png?seed=r"));
    o.view->profiles()->saveProfile();
    QCOMPARE(o.settings->updateCall.args.first(),
             (ProfileArgs{2, QStringLiteral("Rui"), QStringLiteral("http://av.test/x/png?seed=r")}));
    o.settings->updateCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));

    // Without an avatar: the first option of its name and id.
    o.view->profiles()->startEditProfile(settingsProfile(3, QStringLiteral("Bia")));
    // The seed is built from name, id and counter: "Bia", 3 and 2. The shuffle after it changes
    // only the last part, to 3.
    QCOMPARE(o.view->profiles()->selectedAvatarText(), first(QStringLiteral("joao-Bia-3-2")));
    o.view->profiles()->shuffleProfileAvatars();
    QCOMPARE(o.view->profiles()->selectedAvatarText(), first(QStringLiteral("joao-Bia-3-3")));

    o.view->profiles()->cancelProfileEdit();
    QVERIFY(!o.view->profiles()->editorOpen());
    QVERIFY(!o.view->profiles()->editingExisting());
    QCOMPARE(o.view->profiles()->profileName(), QString());
    QVERIFY(!o.view->profiles()->selectedAvatar());
    // The messages of the two failed saves must be gone as well.
    QVERIFY(!o.view->hasMessage());
}

void SettingsProfilesControllerTest::profileNameRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // empty: nothing sent

    // Length counts after trimming: " A " is three characters typed but one left, so it is
    // refused, while "Jo" with two is accepted.
    QTest::newRow("one letter between blanks") << " A "
                                               << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("trimmed") << "  Ana  "
                             << "Ana";
    QTest::newRow("two letters") << "Jo"
                                 << "Jo";
}

// A refused name must stop before the service is called and leave no save running; an accepted one
// must be sent trimmed.
void SettingsProfilesControllerTest::profileNameRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Overlay o;
    holdAll(o);
    o.view->profiles()->startCreateProfile();
    o.view->profiles()->setProfileName(typed);
    o.view->profiles()->saveProfile();
    if (sent.isEmpty()) {
        QCOMPARE(o.settings->createCall.count(), 0);
        QCOMPARE(o.view->message(), QStringLiteral("Informe um nome de perfil."));
        QVERIFY(!o.view->profiles()->savingProfile());
        return;
    }
    QCOMPARE(o.settings->createCall.args.first().name, sent);
    o.settings->createCall.last()->resolve(
        mutation(o.session.profiles + QList<ProfileModel>{settingsProfile(9, sent)}));
    QTRY_COMPARE(o.view->message(), QStringLiteral("Perfil criado com sucesso."));
}

void SettingsProfilesControllerTest::quotaChecks()
{
    // Three profiles of three: the button is off and the line shows.
    {
        // The session already holds three profiles, so a quota of 3 leaves no room.
        Overlay o(settingsSession(), true, 3);
        QVERIFY(o.view->profiles()->quotaReached());
        QVERIFY(!o.view->profiles()->canAddProfile());
    }
    // The session holds the whole quota while the list shows fewer: the
    // button is on, and pressing it only tells of the limit.
    {
        // The false leaves the load unanswered, so the test can answer it below with a list that
        // differs from the session.
        Overlay o(settingsSession(), false);
        AccountSettingsModel shown = settingsOf(o.session, 3);
        shown.profiles.removeLast();
        o.settings->loadCall.last()->resolve(shown);
        // The button goes by the shown list, two of three, while startCreateProfile() goes by the
        // session, three of three.
        QVERIFY(o.view->profiles()->canAddProfile());
        o.view->profiles()->startCreateProfile();
        QVERIFY(!o.view->profiles()->editorOpen());
        QCOMPARE(o.view->message(), QStringLiteral("Limite de 3 perfis atingido para esta conta."));
        // The refusal comes before any avatars are drawn, so the counter has not moved.
        QCOMPARE(o.view->profiles()->avatarShuffleCounter(), 0);
    }
}

void SettingsProfilesControllerTest::deleteDialog_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Cancelar") << false;
    QTest::newRow("Excluir") << true;
}

// Asking only raises the question; the deletion is sent on a yes, and either answer clears the
// pending profile.
void SettingsProfilesControllerTest::deleteDialog()
{
    QFETCH(bool, confirmed);
    Overlay o;
    holdAll(o);
    o.view->profiles()->confirmDeleteProfile(settingsProfile(2, QStringLiteral("Rui")));
    QCOMPARE(o.view->profiles()->deleteQuestion(), QStringLiteral("Deseja excluir o perfil Rui?"));
    QCOMPARE(o.settings->deleteCall.count(), 0);
    o.view->profiles()->answerDeleteProfile(confirmed);
    QVERIFY(!o.view->profiles()->pendingDeletion());
    QCOMPARE(o.settings->deleteCall.count(), confirmed ? 1 : 0);
    if (!confirmed)
        return;
    QCOMPARE(o.settings->deleteCall.args.first(), qint64(2));
    QVERIFY(o.view->profiles()->savingProfile());
    // No second question while the deletion runs.
    o.view->profiles()->confirmDeleteProfile(settingsProfile(3, QStringLiteral("Bia")));
    QVERIFY(!o.view->profiles()->pendingDeletion());
    // The answer leaves out the middle profile, Rui, and the stored list must follow it.
    o.settings->deleteCall.last()->resolve(mutation({o.session.profiles.at(0), o.session.profiles.at(2)}));
    QTRY_COMPARE(o.view->message(), QStringLiteral("Perfil excluido com sucesso."));
    QCOMPARE(namesOf(storedNow().profiles), (QStringList{"Ana", "Bia"}));
}

void SettingsProfilesControllerTest::profileSwitch_data()
{
    QTest::addColumn<qint64>("profileId");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("asked");

    QTest::newRow("another profile") << qint64(2) << true << true;
    QTest::newRow("refused") << qint64(2) << false << true;
    // Nothing is sent for the profile already selected, so the test returns before it reads the
    // accepted value.
    QTest::newRow("the current profile") << qint64(1) << true << false;
}

void SettingsProfilesControllerTest::profileSwitch()
{
    QFETCH(qint64, profileId);
    QFETCH(bool, accepted);
    QFETCH(bool, asked);

    Overlay o;
    o.auth->selectProfileCall.holdAll();
    o.view->profiles()->selectProfile(settingsProfile(profileId, QString()));
    QCOMPARE(o.auth->selectProfileCall.count(), asked ? 1 : 0);
    if (!asked)
        return;
    QVERIFY(o.view->profiles()->switchingProfile());
    const AuthSessionModel renewed = settingsSession(profileId);
    if (accepted)
        o.auth->selectProfileCall.last()->resolve(renewed);
    else
        o.auth->selectProfileCall.last()->fail(QStringLiteral("Perfil nao encontrado."),
                                               Failure::Kind::business);
    // Moves the test clock by no time, so that work already due gets to run before the checks.
    m_clock->advance(0);
    if (!accepted) {
        QCOMPARE(o.view->message(), QStringLiteral("Perfil nao encontrado."));
        QVERIFY(!o.view->profiles()->switchingProfile());
        // Depth 2 is the home with the settings above it; a refused switch leaves both in place.
        QCOMPARE(o.navigator.depth(), 2);
        return;
    }
    QCOMPARE(o.navigator.depth(), 1);
    const NavigatorRoute *home = o.navigator.currentRoute();
    // It is not enough to close the settings: the old home route must be replaced by one that
    // carries the renewed session.
    QVERIFY(home != o.homeRoute);
    QCOMPARE(qvariant_cast<AuthSessionModel>(home->properties().value("session")), renewed);
}

// Presses a second profile before the first answer is in; only the first may reach the service,
// and its profile is the one the new home gets.
void SettingsProfilesControllerTest::quickSecondSwitchIgnored()
{
    Overlay o;
    o.auth->selectProfileCall.holdAll();
    o.view->profiles()->selectProfile(settingsProfile(2, QString()));
    o.view->profiles()->selectProfile(settingsProfile(3, QString()));
    QCOMPARE(o.auth->selectProfileCall.count(), 1);
    QCOMPARE(o.auth->selectProfileCall.args.first().id, 2);
    o.auth->selectProfileCall.last()->resolve(settingsSession(2));
    m_clock->advance(0);
    QCOMPARE(o.navigator.depth(), 1);
    QCOMPARE(qvariant_cast<AuthSessionModel>(o.navigator.currentRoute()->properties().value("session"))
                 .selectedProfile->id,
             2);
    // A switch and a profile change never overlap either.
    Overlay p;
    holdAll(p);
    start(p, Action::saveProfile);
    // The save is still held open here, so the switch must be dropped without a call.
    p.view->profiles()->selectProfile(settingsProfile(2, QString()));
    QCOMPARE(p.auth->selectProfileCall.count(), 0);
}

void SettingsProfilesControllerTest::lateSwitch_data()
{
    QTest::addColumn<bool>("homeStays");
    QTest::newRow("the home is still there") << true;
    QTest::newRow("no home") << false;
}

// Closes the settings while a switch is still running and then lets the answer arrive, with and
// without a home set as the session target.
void SettingsProfilesControllerTest::lateSwitch()
{
    QFETCH(bool, homeStays);
    Overlay o;
    auto home = std::make_unique<HomeScreenController>(HomeScreenController::Services::real());
    // The view gets a plain pointer; the unique_ptr keeps the home alive until the test ends, past
    // the late answer.
    if (homeStays)
        o.view->setSessionTarget(home.get());
    o.auth->selectProfileCall.holdAll();
    o.view->profiles()->selectProfile(settingsProfile(3, QString()));
    o.view->closeSettings();
    QCOMPARE(o.navigator.depth(), 1);
    // Destroys the view while the call is still open, so the answer below has to be handled
    // without it.
    o.view.reset();

    // The server has switched and the stored session is the other profile's:
    // the home below must not go on with the old one.
    o.auth->selectProfileCall.last()->resolve(settingsSession(3));
    m_clock->advance(0);
    if (!homeStays) {
        // With no target set, the late answer must leave the navigator as it is.
        QCOMPARE(o.navigator.currentRoute(), o.homeRoute);
        return;
    }
    // The depth stays 1 because the new home takes the place of the old one and is not put on top
    // of it.
    QCOMPARE(o.navigator.depth(), 1);
    QVERIFY(o.navigator.currentRoute() != o.homeRoute);
    QCOMPARE(qvariant_cast<AuthSessionModel>(o.navigator.currentRoute()->properties().value("session"))
                 .selectedProfile->id,
             3);
}

// Runs the tests on a core application, without a GUI one. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(SettingsProfilesControllerTest)
#include "tst_settings_profiles_controller.moc"
