// The onboarding flow: the profile rules checked before any request, what a
// profile change or the profile choice leaves in the flow, the answer rule
// of the profile service, and the playlist step (the probe result tied to
// the link it checked, import or resume, the job followed, the finish).

#include "support/CatalogFakes.h"

#include "controller/onboarding/OnboardingFlowController.h"
#include "service/onboarding/OnboardingProfileService.h"
#include "service/session/SessaoService.h"
#include "core/Outcome.h"
#include "support/FakeClock.h"
#include "support/TaskRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

using Mutation = OnboardingProfileMutationResult;
using ProbeReply = Reply<OnboardingM3uProbeResult>;

// Belongs to account 1, the same id that guestSession() gives its account.
ProfileModel profile(qint64 id, const QString &name)
{
    ProfileModel p;
    p.id = id;
    p.accountId = 1;
    p.name = name;
    return p;
}

QList<ProfileModel> profileList(const QStringList &names)
{
    // Ids follow the position, starting at 1: {"Ana", "Bia"} gives Ana 1 and Bia 2. Equal names
    // therefore still get different ids.
    QList<ProfileModel> list;
    for (int i = 0; i < names.size(); ++i)
        list.append(profile(i + 1, names[i]));
    return list;
}

// A session as it stands at the start of onboarding: no profile selected, no refresh token and the
// catalog still waiting for its playlist. Tests that need more set it on the copy they get.
AuthSessionModel guestSession(const QList<ProfileModel> &list)
{
    AuthSessionModel s;
    s.accessToken = QStringLiteral("guest-token");
    s.sessionKind = AuthSessionModel::guest;
    s.account.id = 1;
    s.account.login = QStringLiteral("nova");
    s.account.catalogSetupStatus = AccountModel::pendingM3u;
    s.profiles = list;
    return s;
}

// One recorded call to the profile service. The operation is "create", "update" or "delete"; a
// create has id 0 and a delete has an empty name. The comparison lets a test check a whole call at
// once.
struct ProfileArgs {
    QString op;
    qint64 id = 0;
    QString name;
    bool operator==(const ProfileArgs &) const = default;
};

// Sends the three profile operations through one recorder, so a test sets a single answer and
// reads a single list of calls whatever the operation was.
class FakeProfileService : public OnboardingProfileService
{
public:
    // Mutable because the service's methods are const, while recording a call changes this.
    mutable FakeCall<ProfileArgs, Mutation> call;

    QCoro::Task<Mutation> createProfile(QString name) const override { return run({"create", 0, name}); }
    QCoro::Task<Mutation> updateProfile(ProfileModel p, QString name) const override
    {
        return run({"update", p.id, name});
    }
    QCoro::Task<Mutation> deleteProfile(ProfileModel p) const override { return run({"delete", p.id, {}}); }

private:
    QCoro::Task<Mutation> run(ProfileArgs args) const
    {
        auto reply = call.take(QString(), args);
        // Suspends here for as long as the reply is held, which lets a test look at the flow, or
        // dispose of it, in the middle of a call.
        auto value = co_await *reply;
        co_return value;
    }
};

ImportJobModel job(qint64 id, const QString &status, const QString &source = QString())
{
    ImportJobModel j;
    j.id = id;
    j.status = status;
    j.originContext = ImportJobModel::originOnboardingInitial;
    // A null source leaves the job without a link at all, which differs from a job whose link is
    // an empty text.
    if (!source.isNull())
        j.sourceUrl = source;
    return j;
}

// A flow wired to fakes. The clock and the services are declared before the flow, so they exist
// before it is built and are destroyed after it.
struct Fixture {
    FakeClock clock;
    std::shared_ptr<FakeProfileService> profiles = std::make_shared<FakeProfileService>();
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
    std::shared_ptr<FakeImportService> import = std::make_shared<FakeImportService>();
    FakeCall<QString, OnboardingM3uProbeResult> probeCall;
    std::unique_ptr<OnboardingFlowController> flow;
    // The sessions handed over by the flow's completed signal, in order of arrival.
    QList<AuthSessionModel> completed;

    // With startAtList the flow opens at the playlist step, where it reads the last import job;
    // otherwise it opens at the profiles.
    explicit Fixture(const AuthSessionModel &session, bool startAtList = false)
    {
        OnboardingFlowController::Services services;
        services.profiles = profiles;
        services.auth = auth;
        services.import = import;
        // The captured pointer is used only before the wait. What follows works on locals, so a
        // probe answered late does not reach back into the closure.
        services.probe = [this](QString link) -> QCoro::Task<OnboardingM3uProbeResult> {
            auto reply = probeCall.take(QString(), link);
            auto value = co_await *reply;
            co_return value;
        };
        flow = std::make_unique<OnboardingFlowController>(services);
        // Connected before start(), so a completion during the start would be recorded too.
        QObject::connect(flow.get(), &OnboardingFlowController::completed, flow.get(),
                         [this](const QVariant &s) { completed.append(s.value<AuthSessionModel>()); });
        flow->start(session, startAtList);
    }
    ~Fixture()
    {
        // The flow goes first, then the calls a test left open are ended, so that ending them
        // finds no flow to report to.
        flow.reset();
        import->statusCall.endUnanswered();
        probeCall.endUnanswered();
    }
    // Profile changes answer with `names` as the account's list.
    void profilesAnswer(const QStringList &names, int maxProfiles = 5)
    {
        // The names and the limit are copied into the answer, since it is called long after this
        // function has returned. It gives the same list for any operation.
        profiles->call.answer = [this, names, maxProfiles](const ProfileArgs &) {
            return Reply<Mutation>::ready({guestSession(profileList(names)), maxProfiles});
        };
    }
};

} // namespace

class TestOnboardingFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The checks made before any request, in their order (the limit first).
    void profileChecks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("editFirst");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sent"); // the operation sent, empty for none
        // The name is too short as well, yet the limit's message is expected, which pins the order
        // of the two checks.
        QTest::newRow("limit before the name") << 5 << false << "x" << "Voce ja tem 5 perfis. Exclua um perfil para adicionar outro." << "";
        // Trimmed to "a", one character short of the minimum of two that the next row just meets.
        QTest::newRow("one character after trimming") << 2 << false << "  a  " << "Informe um nome de perfil." << "";
        QTest::newRow("two characters go") << 2 << false << " Al " << "" << "create";
        // Renaming adds no profile, so a full account may still do it.
        QTest::newRow("renaming at the limit") << 5 << true << "Novo" << "" << "update";
        QTest::newRow("renaming checks the name") << 5 << true << "N" << "Informe um nome de perfil." << "";
    }
    void profileChecks()
    {
        QFETCH(int, count);
        QFETCH(bool, editFirst);
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(QString, sent);
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(QStringLiteral("P%1").arg(i + 1));
        Fixture f(guestSession(profileList(names)));
        f.profilesAnswer(names);
        // The name field is still empty here, so this answer depends on the number of profiles
        // alone: true at 2, false at 5. The name is checked when saving.
        QCOMPARE(f.flow->canSaveProfile(), count < 5);
        // Starting an edit loads the profile's name into the field and makes saving possible even
        // at the limit.
        if (editFirst) {
            f.flow->editProfile(1);
            QCOMPARE(f.flow->nameText(), QStringLiteral("P1"));
            QCOMPARE(f.flow->saveButtonText(), QStringLiteral("Salvar"));
            QVERIFY(f.flow->canSaveProfile());
        }
        f.flow->setNameText(name);
        // The coroutine itself is run to its end, so the checks below see the settled state.
        runTask(f.flow->_saveProfile());
        QCOMPARE(f.flow->profilesError(), error);
        // A failed check leaves its message and sends nothing; a passed one sends exactly one
        // request.
        QCOMPARE(f.profiles->call.count(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            QCOMPARE(f.profiles->call.args.first().op, sent);
            // The service gets the trimmed name, "Al" for " Al ".
            QCOMPARE(f.profiles->call.args.first().name, name.trimmed());
            // A successful save leaves the editing mode and empties the field, ready for another
            // profile.
            QVERIFY(!f.flow->editing());
            QVERIFY(f.flow->nameText().isEmpty());
        }
    }

    // Until a change succeeds the limit is 5; then the server's.
    void theServersLimitComesWithTheFirstChange()
    {
        Fixture f(guestSession(profileList({"Ana", "Bia", "Caio", "Duda"})));
        QCOMPARE(f.flow->quotaText(), QStringLiteral("4/5"));
        // The answer holds a second Ana, with id 5, and a limit of 4, lower than the number of
        // profiles it lists.
        f.profilesAnswer({"Ana", "Bia", "Caio", "Duda", "Ana"}, 4);
        f.flow->setNameText(QStringLiteral("Ana"));
        runTask(f.flow->_saveProfile());
        QCOMPARE(f.profiles->call.count(), 1);
        QCOMPARE(f.flow->maxProfiles(), 4);
        QCOMPARE(f.flow->quotaText(), QStringLiteral("5/4"));
        // Five of four would be 1.25; the progress stops at 1.
        QCOMPARE(f.flow->quotaProgress(), 1.0);
        QVERIFY(f.flow->atProfileLimit());
        // The first profile with the saved name is the chosen one.
        QCOMPARE(f.flow->chosenProfileId(), 1);
    }

    void failuresKeepTheFlowAsItWas_data()
    {
        // The kind travels as a plain integer and is cast back to Failure::Kind in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server's refusal") << int(Failure::Kind::business) << " Nome ja usado. "
                                          << "Nome ja usado.";
        // A parse failure's text is meant for developers, so the user gets a general message. The
        // refusal above is shown trimmed and the missing session below as it is.
        QTest::newRow("malformed answer") << int(Failure::Kind::parse) << "profiles missing"
                                          << "Nao foi possivel concluir agora. Tente novamente.";
        QTest::newRow("no session") << int(Failure::Kind::request) << "Sessao expirada." << "Sessao expirada.";
    }
    void failuresKeepTheFlowAsItWas()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Fixture f(guestSession(profileList({"Ana", "Bia"})));
        f.profiles->call.answer = [&](const ProfileArgs &) {
            return Reply<Mutation>::failing(message, Failure::Kind(kind));
        };
        // The chosen profile and the edited one are different on purpose, so mixing them up would
        // show.
        f.flow->chooseProfile(2);
        f.flow->editProfile(1);
        f.flow->setNameText(QStringLiteral("Ana Maria"));
        runTask(f.flow->_saveProfile());
        QCOMPARE(f.flow->profilesError(), shown);
        // The edit stays open after a failure and the list and choice are unchanged, so the user
        // can correct the name and save again.
        QVERIFY(f.flow->editing());
        QCOMPARE(f.flow->chosenProfileId(), 2);
        QCOMPARE(f.flow->profileCount(), 2);
        // The busy state has to end on the failure path too, or the step would stay locked.
        QVERIFY(!f.flow->busy());
    }

    void deleting()
    {
        {
            Fixture f(guestSession(profileList({"Ana"})));
            // The last profile is refused by the flow itself, before any request.
            runTask(f.flow->_deleteProfile(1));
            QCOMPARE(f.flow->profilesError(), QStringLiteral("A conta precisa manter pelo menos um perfil."));
            QCOMPARE(f.profiles->call.count(), 0);
        }
        Fixture f(guestSession(profileList({"Ana", "Bia", "Caio"})));
        f.flow->chooseProfile(1);
        f.profiles->call.answer = [](const ProfileArgs &) {
            // The remaining profiles keep their ids 2 and 3, so this answer is spelled out and not
            // made with profileList(), which would count from 1 again.
            return Reply<Mutation>::ready({guestSession({profile(2, "Bia"), profile(3, "Caio")}), 5});
        };
        runTask(f.flow->_deleteProfile(1));
        QCOMPARE(f.profiles->call.args.first(), (ProfileArgs{"delete", 1, {}}));
        // The chosen profile was the deleted one, so the choice moves to the first that remains.
        QCOMPARE(f.flow->chosenProfileId(), 2);
        QCOMPARE(f.flow->profileCount(), 2);
    }

    void continuing()
    {
        {
            Fixture f(guestSession({}));
            runTask(f.flow->_continueToList());
            QCOMPARE(f.flow->profilesError(), QStringLiteral("Crie ou selecione um perfil para continuar."));
            QCOMPARE(f.auth->selectProfileCall.count(), 0);
        }
        {
            // No profile is chosen by hand here, yet the service is asked: an account's only
            // profile counts as chosen.
            Fixture f(guestSession(profileList({"Ana"})));
            f.auth->selectProfileCall.answer = [](const ProfileModel &) {
                return Reply<AuthSessionModel>::failing("Perfil nao encontrado.", Failure::Kind::business);
            };
            runTask(f.flow->_continueToList());
            // A refused selection keeps the user at the profiles, with the server's own message.
            QCOMPARE(f.flow->step(), OnboardingFlowController::Step::Profiles);
            QCOMPARE(f.flow->profilesError(), QStringLiteral("Perfil nao encontrado."));
        }
        Fixture f(guestSession(profileList({"Ana", "Bia"})));
        f.flow->chooseProfile(2);
        // The answer differs from the current session in its token and selected profile, so the
        // last check can tell that the flow took over the new session.
        AuthSessionModel chosen = guestSession(profileList({"Ana", "Bia"}));
        chosen.accessToken = QStringLiteral("profile-token");
        chosen.selectedProfile = profile(2, "Bia");
        f.auth->selectProfileCall.answer = [&](const ProfileModel &) {
            return Reply<AuthSessionModel>::ready(chosen);
        };
        runTask(f.flow->_continueToList());
        QCOMPARE(f.auth->selectProfileCall.args.first().id, 2);
        QCOMPARE(f.flow->step(), OnboardingFlowController::Step::List);
        QCOMPARE(f.flow->session()->accessToken, QStringLiteral("profile-token"));
    }

    // The profile service's answer rule.
    void profileMutationAnswer()
    {
        // Bia is the selected profile. The first answer still lists her and the second does not,
        // and that decides what becomes of the selection.
        AuthSessionModel current = guestSession(profileList({"Ana", "Bia"}));
        current.refreshToken = QStringLiteral("refresh");
        current.sessionKind = AuthSessionModel::guest;
        current.selectedProfile = profile(2, "Bia");
        const auto answer = [](const char *json) { return QJsonDocument::fromJson(json).object(); };

        const Mutation kept = OnboardingProfileService::_profileMutation(
            current, answer(R"({"profiles":[{"id":2,"account_id":1,"name":"Bia"}]})"), "player_perfil_excluir");
        // The answer names no limit, so the default of 5 applies.
        QCOMPARE(kept.maxProfiles, 5);
        // The session was a guest's. With its selected profile still in the answer it comes back
        // as a subscriber's.
        QCOMPARE(kept.session.sessionKind, AuthSessionModel::subscriber);
        QCOMPARE(kept.session.selectedProfile->id, 2);
        QCOMPARE(kept.session.profiles.size(), 1);

        const Mutation cleared = OnboardingProfileService::_profileMutation(
            current, answer(R"({"profiles":[{"id":1,"account_id":1,"name":"Ana"}],"max_profiles":3})"),
            "player_perfil_excluir");
        QCOMPARE(cleared.maxProfiles, 3);
        // Profile 2 is missing from this answer, so the selection is dropped and does not point at
        // a deleted profile.
        QVERIFY(!cleared.session.selectedProfile);

        // A missing profile list is an error and is not read as an empty one, which would wipe the
        // account's profiles from the session.
        QVERIFY_THROWS_EXCEPTION(std::exception, OnboardingProfileService::_profileMutation(
                                                     current, answer(R"({"max_profiles":3})"), "x"));
    }

    // Without a current session nothing is sent: the call fails at once.
    void profileServiceWithoutASession()
    {
        // The session service is shared by the whole process, so this test depends on no other one
        // here having signed in.
        QVERIFY(!SessaoService::instance().session());
        // A port nobody listens on: a request would fail as a connection failure.
        const OnboardingProfileService service(ApiService(QStringLiteral("http://127.0.0.1:1/auth_service_v1.php")));
        // attempt() turns the failure into a value, so its kind and message can be examined after
        // the task has ended.
        const auto outcome = runTask(attempt(service.createProfile(QStringLiteral("Ana"))));
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.failure().message(), QStringLiteral("Sessao expirada."));
        QCOMPARE(outcome.failure().kind(), Failure::Kind::request);
    }

    // A probe result belongs to the link it checked.
    void editingTheLinkDropsTheProbe()
    {
        Fixture f(guestSession(profileList({"Ana"})), true);
        f.import->statusCall.answer = [](const auto &) { return Reply<std::optional<ImportJobModel>>::ready({}); };
        // Replies now wait until the test resolves them, which leaves room to edit the link while
        // the probe is running.
        f.probeCall.holdAll();
        f.flow->setLinkText(QStringLiteral("http://lista/a.m3u"));
        f.flow->probeList();
        QVERIFY(f.flow->probing());
        // A second probe cannot be started while one is running.
        QVERIFY(!f.flow->canProbe());
        f.flow->setLinkText(QStringLiteral("http://lista/b.m3u"));
        // The edit ends the probing state at once, without waiting for the answer.
        QVERIFY(!f.flow->probing());
        // This is the late answer for a.m3u. The field now holds b.m3u, so accepting it would
        // allow the import of a link that was not checked.
        f.probeCall.last()->resolve(OnboardingM3uProbeResult::m3uFound("lista"));
        QVERIFY(!f.flow->hasProbeResult());
        QVERIFY(!f.flow->canImport());

        f.probeCall.answer = [](const QString &) {
            return ProbeReply::ready(OnboardingM3uProbeResult::m3uFound("lista"));
        };
        runTask(f.flow->_probeList());
        QCOMPARE(f.probeCall.args.last(), QStringLiteral("http://lista/b.m3u"));
        QVERIFY(f.flow->canImport());
        // Even a trailing blank counts as an edit and drops the result, although the link is
        // trimmed when it is sent.
        f.flow->setLinkText(QStringLiteral("http://lista/b.m3u "));
        QVERIFY(!f.flow->canImport());
    }

    void importing_data()
    {
        QTest::addColumn<QString>("lastStatus"); // empty: no earlier job
        QTest::addColumn<bool>("probed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sent"); // "schedule", "recover" or ""
        QTest::newRow("first import") << "" << true << "" << "schedule";
        QTest::newRow("not probed") << "" << false << "Verifique a lista antes de importar." << "";
        // A failed job is resumed through the recover call and no second job is scheduled.
        QTest::newRow("failed job resumes") << "failed" << true << "" << "recover";
        // Resuming does not get round the probe: the link taken from the old job has to be checked
        // as well.
        QTest::newRow("failed job asks for a probe first")
            << "failed" << false << "Verifique a lista antes de importar." << "";
    }
    void importing()
    {
        QFETCH(QString, lastStatus);
        QFETCH(bool, probed);
        QFETCH(QString, error);
        QFETCH(QString, sent);
        Fixture f(guestSession(profileList({"Ana"})), true);
        // Opening at the list loads the last job; its link fills the field.
        std::optional<ImportJobModel> last;
        // Without a status the optional stays empty and stands for an account that never imported.
        // The job gets id 4, the one the recover call returns further down.
        if (!lastStatus.isEmpty())
            last = job(4, lastStatus, QStringLiteral("http://painel/get.php?username=u&password=p"));
        f.import->statusCall.answer = [&](const auto &) { return Reply<std::optional<ImportJobModel>>::ready(last); };
        runTask(f.flow->_loadInitialImportStatus());
        if (last) {
            // The field is filled from the job, so the probe below checks that link without
            // anything being typed.
            QCOMPARE(f.flow->linkText(), *last->sourceUrl);
            QCOMPARE(f.flow->jobState(), QStringLiteral("failed"));
            QVERIFY(!f.flow->running());
        } else {
            // Blanks on both sides on purpose: the scheduled link is expected without them.
            f.flow->setLinkText(QStringLiteral("  http://lista/boa.m3u  "));
        }
        f.probeCall.answer = [](const QString &) {
            return ProbeReply::ready(OnboardingM3uProbeResult::m3uFound("lista"));
        };
        if (probed)
            runTask(f.flow->_probeList());
        // Scheduling makes a new job, 9, while recovering continues the earlier one, 4.
        f.import->scheduleCall.answer = [](const auto &) { return Reply<qint64>::ready(9); };
        f.import->recoverCall.answer = [](const auto &) { return Reply<qint64>::ready(4); };
        // From here on the read answers for whichever job it is asked about, so the flow finds the
        // job it has just started as pending.
        f.import->statusCall.answer = [](const std::optional<qint64> &id) {
            return Reply<std::optional<ImportJobModel>>::ready(job(id.value_or(0), "pending"));
        };
        runTask(f.flow->_importList());
        QCOMPARE(f.flow->listError(), error);
        // One of the two calls is made, never both, and neither when the probe is missing.
        QCOMPARE(f.import->scheduleCall.count(), sent == "schedule" ? 1 : 0);
        QCOMPARE(f.import->recoverCall.count(), sent == "recover" ? 1 : 0);
        if (sent == "schedule") {
            QCOMPARE(f.import->scheduleCall.args.first().origin, QStringLiteral("onboarding_initial"));
            QCOMPARE(f.import->scheduleCall.args.first().url, QStringLiteral("http://lista/boa.m3u"));
        }
        if (sent == "recover")
            QCOMPARE(f.import->recoverCall.args.first(), QStringLiteral("onboarding_recovery"));
        // A pending job already counts as running: it is shown, and both probing and importing are
        // closed until it ends.
        if (!sent.isEmpty()) {
            QVERIFY(f.flow->running());
            QVERIFY(!f.flow->canProbe());
            QVERIFY(!f.flow->canImport());
            QVERIFY(f.flow->jobShown());
        }
    }

    // A read of the new job that failed shows its error until a later read
    // succeeds; the job is followed all the same.
    void passingErrorOfTheFirstRead()
    {
        Fixture f(guestSession(profileList({"Ana"})), true);
        f.import->statusCall.answer = [](const auto &) { return Reply<std::optional<ImportJobModel>>::ready({}); };
        runTask(f.flow->_loadInitialImportStatus());
        f.flow->setLinkText(QStringLiteral("http://lista/boa.m3u"));
        f.probeCall.answer = [](const QString &) {
            return ProbeReply::ready(OnboardingM3uProbeResult::m3uFound("lista"));
        };
        runTask(f.flow->_probeList());
        f.import->scheduleCall.answer = [](const auto &) { return Reply<qint64>::ready(9); };
        // Counts the status reads made after the first load: read 0 fails, and the later ones find
        // job 9 importing.
        int n = 0;
        f.import->statusCall.answer = [&n](const auto &) {
            return n++ == 0 ? Reply<std::optional<ImportJobModel>>::failing("Sem conexao.")
                            : Reply<std::optional<ImportJobModel>>::ready(job(9, "importing"));
        };
        runTask(f.flow->_importList());
        // The job was scheduled and only the read failed, so the error is shown while the flow
        // still counts as running and allows no second import.
        QCOMPARE(f.flow->listError(), QStringLiteral("Sem conexao."));
        QVERIFY(f.flow->running());
        QVERIFY(!f.flow->canImport());
        // One polling period on the fake clock triggers the next read without any real waiting.
        f.clock.advance(ImportController::pollPeriodMs);
        QVERIFY(f.flow->listError().isEmpty());
        // The service's "importing" becomes the state "running" in the flow.
        QCOMPARE(f.flow->jobState(), QStringLiteral("running"));
    }

    void statusRowsAndLabels()
    {
        QCOMPARE(OnboardingFlowController::statusLabel("checking"), QStringLiteral("Verificando lista"));
        // Labels are looked up without regard to upper or lower case.
        QCOMPARE(OnboardingFlowController::statusLabel("FAILED"), QStringLiteral("Falhou"));
        QCOMPARE(OnboardingFlowController::statusLabel("queued"), QStringLiteral("Processando"));
        Fixture f(guestSession(profileList({"Ana"})), true);
        ImportJobModel j = job(3, "importing");
        // Position 0 is a value like any other and gets its row; it must not be taken for a
        // missing position.
        j.queuePosition = 0;
        // The total equals its parts, 7 + 3 + 2 = 12, and all four numbers end up in one row.
        j.importedCount = 12;
        j.movieCount = 7;
        j.seriesCount = 3;
        j.liveCount = 2;
        f.import->statusCall.answer = [&](const auto &) { return Reply<std::optional<ImportJobModel>>::ready(j); };
        runTask(f.flow->_loadInitialImportStatus());
        QStringList rows;
        // Flattened to "label=value", so a single comparison covers the texts, their order and the
        // absence of further rows.
        for (const QVariant &r : f.flow->statusRows())
            rows.append(r.toMap()["label"].toString() + "=" + r.toMap()["value"].toString());
        QCOMPARE(rows, (QStringList{"Status=Importando catalogo", "Posicao na fila=0",
                                    "Importados=12 (7 filmes, 3 series, 2 TV)"}));
    }

    void probeCardLines()
    {
        OnboardingM3uProbePanel said;
        said.status = QStringLiteral("Active");
        // Given in local time and expected unchanged as 05/01/2027 07:03, so the result does not
        // depend on the machine's time zone.
        said.expiresAt = QDateTime(QDate(2027, 1, 5), QTime(7, 3), Qt::LocalTime);
        said.maxConnections = 2;
        said.vodCategories = 4;
        // A count of zero still names TV in the expected line, while series, for which no count is
        // set here, are left out.
        said.liveCategories = 0;
        const auto result = OnboardingM3uProbeResult::panelAnswered(true, "painel.test", "joao", said);
        QCOMPARE(OnboardingFlowController::probeCardLines(result),
                 QStringLiteral("Conferimos sua lista e ela esta pronta para importacao.\nServidor: painel.test\n"
                                "Usuario: joao\nStatus: Active\nVencimento: 05/01/2027 07:03\nTelas: 2\n"
                                "Categorias: filmes, TV"));
        // Without an answer from a server the card is just the explaining sentence, with none of
        // the detail lines.
        QCOMPARE(OnboardingFlowController::probeCardLines(OnboardingM3uProbeResult::invalidLink()),
                 QStringLiteral("Informe um link completo iniciado por http ou https."));
    }

    // Finishing marks the catalog ready and keeps everything else.
    void finishing()
    {
        AuthSessionModel s = guestSession(profileList({"Ana"}));
        // The refresh token and the selected profile are filled in so that losing either of them
        // on the way would show in the comparison.
        s.refreshToken = QStringLiteral("refresh");
        s.selectedProfile = profile(1, "Ana");
        Fixture f(s, true);
        f.import->statusCall.answer = [](const auto &) { return Reply<std::optional<ImportJobModel>>::ready({}); };
        // Completes during the call itself, so the signal is checked right after it.
        f.flow->finishOnboarding();
        QCOMPARE(f.completed.size(), 1);
        // The expected session is a copy with one field changed. Comparing whole sessions makes
        // any other difference fail the test.
        AuthSessionModel expected = s;
        expected.account.catalogSetupStatus = AccountModel::ready;
        QCOMPARE(f.completed.first(), expected);
    }

    // Gone while a profile change or a probe runs: nothing lands afterwards.
    void disposedMidway()
    {
        Fixture f(guestSession(profileList({"Ana"})));
        // Holds the reply, so that saveProfile() returns with the change still under way and the
        // flow busy.
        f.profiles->call.holdAll();
        f.flow->setNameText(QStringLiteral("Bruno"));
        f.flow->saveProfile();
        QVERIFY(f.flow->busy());
        f.flow->dispose();
        // The answer arrives after dispose() and lists two profiles; the count has to stay at the
        // one from before.
        f.profiles->call.last()->resolve({guestSession(profileList({"Ana", "Bruno"})), 5});
        QCOMPARE(f.flow->profileCount(), 1);
        // A disposed flow must not leave a timer behind that would go on polling.
        QCOMPARE(f.clock.activeTimers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOnboardingFlow)
#include "tst_onboarding_flow.moc"
