// The Trakt overlay's controller over a fake backend: the body by link
// state, the link actions under one busy flag, the activation page opened
// only for web addresses, the one-step import, and the review's send rules:
// only reliable rows of a page that shows the server's current state are
// sent, a reload asked while a page loads is run after it, a row pressed
// while a page loads goes once that page has arrived, rows that left the
// page keep their places, and an emptied last page gives way to the one
// before.

#include "support/AuthTestSupport.h"
#include "TraktFakes.h"
#include "support/FakeClock.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/trakt/TraktViewController.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Session shared by the tests: a subscriber "joao" with one profile, Ana. With `withProfile` false
// the profile is still listed but none is selected, which is how the fallback wording for a
// missing profile gets reached.
AuthSessionModel traktSession(bool withProfile = true)
{
    AuthSessionModel s;
    s.accessToken = QStringLiteral("token-ana");
    s.sessionKind = AuthSessionModel::subscriber;
    s.account.login = QStringLiteral("joao");
    ProfileModel ana;
    ana.id = 1;
    ana.name = QStringLiteral("Ana");
    s.profiles = {ana};
    // Only the selection is left out; `profiles` holds Ana either way.
    if (withProfile)
        s.selectedProfile = ana;
    return s;
}

// An overlay over a home, the three opening reads held for the test.
struct Overlay {
    std::shared_ptr<FakeTraktService> service = std::make_shared<FakeTraktService>();
    Navigator navigator;
    NavigatorRoute *route = nullptr;
    std::unique_ptr<TraktViewController> view;

    // The backend is a parameter so that a test can pass a subclass of the fake. The default
    // session has Ana selected; tests that care about the selection pass their own.
    explicit Overlay(AuthSessionModel session = traktSession(),
                     std::shared_ptr<FakeTraktService> backend = std::make_shared<FakeTraktService>())
        : service(std::move(backend))
    {
        // The home route lies below the overlay, so closing the overlay has something to return to
        // and the navigator's depth then falls back to 1.
        navigator.push(AppRoutes::home(), {{QStringLiteral("session"), QVariant::fromValue(session)}},
                       RouteOptions{});
        route = navigator.push(AppRoutes::trakt(), {}, RouteOptions{.overlay = true, .backdropBlur = 14});
        // Every call is held before the controller exists. The controller reads as soon as it is
        // set up, so a hold placed later could miss the opening reads, and the tests could no
        // longer choose the order in which answers arrive.
        for (auto *call : {&service->statusCall, &service->disconnectCall})
            call->holdAll();
        service->completeCall.holdAll();
        service->startCall.holdAll();
        service->importStartCall.holdAll();
        service->processCall.holdAll();
        service->importStatusCall.holdAll();
        service->listCall.holdAll();
        service->sendCall.holdAll();
        service->ignoreCall.holdAll();
        service->sendPageCall.holdAll();
        // By the end of these four lines the opening reads have been made and are waiting. A test
        // that starts from a fresh Overlay therefore finds one pending call each for the status,
        // the import job and the list.
        view = std::make_unique<TraktViewController>(service);
        view->setNavigator(&navigator);
        view->setRoute(route);
        view->setSession(session);
    }
    ~Overlay()
    {
        // The controller goes first, while the service and navigator it was given still exist.
        // Only then are the calls no test answered ended, so those endings find no controller left
        // to act on them.
        view.reset();
        service->endUnanswered();
    }

    // Linked, a done import, the review open on `page`.
    void openReview(const TraktReconciliationPageModel &page)
    {
        // The three opening reads are answered first, because the review can be opened only with a
        // done import and a loaded page. Opening it reads the list again, hence the second answer
        // with the same page. After this helper `listCall.count()` is 2 and no list read is
        // pending, which is why tests take their base count from here.
        service->statusCall.last()->resolve(traktStatus(true));
        service->importStatusCall.last()->resolve(traktJob(QStringLiteral("done")));
        service->listCall.last()->resolve(page);
        view->review()->openReconciliation();
        service->listCall.last()->resolve(page);
    }
};

// Sends go over the network to the backend of AppConfig (a scripted peer);
// every other call is held as in FakeTraktService.
class NetworkSendTraktService : public FakeTraktService
{
public:
    // Calls TraktService directly and so passes by the fake's own version. Sends made through this
    // class do not show up in `sendCall`; a test has to look at the requests the peer recorded.
    QCoro::Task<> reconciliationSend(QString token, qint64 rowId) const override
    {
        return TraktService::reconciliationSend(std::move(token), rowId);
    }
};

// Ids of the shown rows in display order, either the settled ones (done, kept only to hold their
// place) or the live ones. Splitting them lets a test check both groups, but not how they
// interleave; for that, look at `rows()` by index.
QList<qint64> shownIds(const TraktViewController &view, bool settled)
{
    QList<qint64> out;
    for (const QVariant &row : view.review()->rows()) {
        const QVariantMap map = row.toMap();
        // A row without a "settled" key converts to false and so counts as live.
        if (map.value(QStringLiteral("settled")).toBool() == settled)
            out.append(map.value(QStringLiteral("id")).toLongLong());
    }
    return out;
}

// Both ends are included: `ids(21, 40)` gives 20 ids, one full page. A `from` above `to` gives an
// empty list.
QList<qint64> ids(qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 i = from; i <= to; ++i)
        out.append(i);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in `_data` is not a test of its
// own: it fills the table for the slot with the same name before the suffix, which then runs once
// per row and reads its values with QFETCH. Renaming one of a pair without the other breaks that
// link.
class TraktViewControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opening();
    void bodyByStatus_data();
    void bodyByStatus();
    void failedReadAndReload();
    void linkActions();
    void oneLinkActionAtATime();
    void activationPage_data();
    void activationPage();
    void importOneStep_data();
    void importOneStep();
    void rowSendRules();
    void staleUntilReloadedAfterTheLastChange();
    void pressedWhileReloadingGoesAfter_data();
    void pressedWhileReloadingGoesAfter();
    void secondSendReachesTheBackendAfterTheFirst();
    void rowsKeepTheirPlaces();
    void emptiedLastPageShowsThePreviousOne();
    void pageSend();
    void paging();
    void lateAnswersChangeNothing();
    void closeWithoutResult();
};

void TraktViewControllerTest::opening()
{
    // Nothing is answered in this test, so what it sees is the state before any reply.
    Overlay o;
    QCOMPARE(o.view->body(), TraktViewController::Body::Loading);
    // The three reads go out side by side.
    QCOMPARE(o.service->statusCall.count(), 1);
    QCOMPARE(o.service->importStatusCall.count(), 1);
    // The list is read for page 1 at once, without waiting to learn whether the profile is linked
    // or an import exists.
    QCOMPARE(o.service->listCall.args, QList<qint64>{1});
    QCOMPARE(o.service->statusCall.tokens, QStringList{QStringLiteral("token-ana")});
    QVERIFY(o.view->review()->loadingReview());
}

void TraktViewControllerTest::bodyByStatus_data()
{
    QTest::addColumn<TraktStatusModel>("status");
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<TraktViewController::Body>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");

    using B = TraktViewController::Body;
    QTest::newRow("linked") << traktStatus(true) << true << B::Connected << "Perfil conectado"
                            << "Ana esta vinculado a @joao";
    QTest::newRow("not linked") << traktStatus(false) << true << B::Connect << "Vincular perfil"
                                << "A conexao sera aplicada somente ao perfil Ana.";
    // Without a selected profile the name falls back to the words "perfil atual", which is why
    // "perfil" stands twice in the expected text.
    QTest::newRow("no profile chosen") << traktStatus(false) << false << B::Connect << "Vincular perfil"
                                       << "A conexao sera aplicada somente ao perfil perfil atual.";
    // The status says linked, but the backend is not set up, and that wins: the body is
    // NotConfigured and the header uses the unlinked wording.
    QTest::newRow("not set up, whatever it says")
        << traktStatus(true, "joao", false) << true << B::NotConfigured << "Vincular perfil"
        << "A conexao sera aplicada somente ao perfil Ana.";
    // A status may say linked and still carry no connection. The body stays Connected and the
    // login is left blank after the "@", so the code must not read the connection without checking
    // for it.
    TraktStatusModel bare = traktStatus(true);
    bare.connection.reset();
    QTest::newRow("linked without its connection") << bare << true << B::Connected << "Perfil conectado"
                                                   << "Ana esta vinculado a @";
}

void TraktViewControllerTest::bodyByStatus()
{
    QFETCH(TraktStatusModel, status);
    QFETCH(bool, withProfile);
    QFETCH(TraktViewController::Body, body);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);

    // The session differs per row, so the overlay is built here and not shared. Only the status is
    // answered; the body and header do not wait for the import job or the list.
    Overlay o(traktSession(withProfile));
    o.service->statusCall.last()->resolve(status);
    QCOMPARE(o.view->body(), body);
    QCOMPARE(o.view->headerTitle(), title);
    QCOMPARE(o.view->headerSubtitle(), subtitle);
}

void TraktViewControllerTest::failedReadAndReload()
{
    // Checks which state survives a reload and a failed read: the message is cleared, while the
    // device code and the typed name are kept.
    Overlay o;
    o.service->statusCall.last()->resolve(traktStatus(false));
    o.view->setUsernameField(QStringLiteral("joao"));
    // A started link leaves both a message and a device code behind, the two things the reload
    // below treats differently.
    o.view->start();
    TraktDeviceAuthModel auth{17, QStringLiteral("ABCD2345"), QStringLiteral("https://trakt.tv/activate")};
    o.service->startCall.last()->resolve(auth);

    o.view->reload();
    QVERIFY(!o.view->hasMessage());
    // The last status stays on screen while the new one is read.
    QCOMPARE(o.view->body(), TraktViewController::Body::Connect);
    // Two reads: the opening one and the one of this reload. A reload reads the import job as well
    // as the status, even though the first job read has not been answered yet.
    QCOMPARE(o.service->importStatusCall.count(), 2);
    o.service->statusCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
    // A failed status read replaces the body even though an earlier status was known. The old
    // status stays on screen only while the new read is running.
    QCOMPARE(o.view->body(), TraktViewController::Body::Error);
    QCOMPARE(o.view->future()->errorMessage(), QStringLiteral("Sem conexao com o servidor."));

    o.view->reload();
    // From the error body a reload goes back to Loading, since there is no longer a status on
    // screen to keep.
    QCOMPARE(o.view->body(), TraktViewController::Body::Loading);
    o.service->statusCall.last()->resolve(traktStatus(false));
    // The code was issued before the failed read and is still there after the next good one, so
    // the user can go on confirming it without starting again.
    QCOMPARE(o.view->deviceAuth(), std::optional<TraktDeviceAuthModel>(auth));
    QCOMPARE(o.view->usernameField(), QStringLiteral("joao"));
}

void TraktViewControllerTest::linkActions()
{
    // Follows the whole link cycle on one controller: a refused start, a good start, a refused
    // confirmation, a good one, then disconnect. Each step relies on the state the one before it
    // left.
    Overlay o;
    o.service->statusCall.last()->resolve(traktStatus(false));
    // An empty name still goes to the backend, which refuses it.
    o.view->start();
    QCOMPARE(o.service->startCall.args, QStringList{QString()});
    o.service->startCall.last()->fail(QStringLiteral("Informe o usuario Trakt."), Failure::Kind::business);
    QCOMPARE(o.view->message(), QStringLiteral("Informe o usuario Trakt."));
    QVERIFY(!o.view->hasDeviceAuth());

    o.view->setUsernameField(QStringLiteral(" joao "));
    o.view->start();
    // The name goes out exactly as typed, blanks included; the controller does not trim it.
    QCOMPARE(o.service->startCall.args.last(), QStringLiteral(" joao "));
    o.service->startCall.last()->resolve(
        {17, QStringLiteral("ABCD2345"), QStringLiteral("https://trakt.tv/activate")});
    QCOMPARE(o.view->message(), QStringLiteral("Codigo gerado. Autorize no Trakt e volte para verificar."));
    // While a code is pending the name field is locked, since the code was issued for the name
    // already sent. Disconnecting at the end of the test shows it unlocked again.
    QVERIFY(!o.view->usernameFieldEnabled());
    QCOMPARE(o.view->userCode(), QStringLiteral("ABCD2345"));

    // A refused confirmation keeps the code; the next press repeats it.
    o.view->complete();
    o.service->completeCall.last()->fail(QStringLiteral("Autorizacao ainda pendente no Trakt."),
                                         Failure::Kind::business);
    QVERIFY(o.view->hasDeviceAuth());
    o.view->complete();
    QCOMPARE(o.service->completeCall.args.size(), 2);
    // The confirmation carries both the id and the code from the start answer. The second press
    // must send the same pair, which shows that a refusal neither drops nor changes the pending
    // code.
    QCOMPARE(o.service->completeCall.args.at(0), (QPair<qint64, QString>{17, QStringLiteral("ABCD2345")}));
    QCOMPARE(o.service->completeCall.args.at(1), o.service->completeCall.args.at(0));
    o.service->completeCall.last()->resolve(traktStatus(true, QStringLiteral("joao")));
    QCOMPARE(o.view->body(), TraktViewController::Body::Connected);
    QCOMPARE(o.view->message(), QStringLiteral("Trakt conectado com sucesso."));
    QVERIFY(!o.view->hasDeviceAuth());
    // The answer is the status: nothing is read again.
    QCOMPARE(o.service->statusCall.count(), 1);
    QCOMPARE(o.service->importStatusCall.count(), 1);

    o.view->disconnect();
    o.service->disconnectCall.last()->resolve(traktStatus(false));
    // Disconnect works the same way: the status in its answer switches the body back to Connect
    // without another read.
    QCOMPARE(o.view->body(), TraktViewController::Body::Connect);
    QCOMPARE(o.view->message(), QStringLiteral("Trakt desconectado deste perfil."));
    QVERIFY(o.view->usernameFieldEnabled());
}

void TraktViewControllerTest::oneLinkActionAtATime()
{
    Overlay o;
    o.service->statusCall.last()->resolve(traktStatus(true));
    o.view->disconnect();
    QVERIFY(o.view->busy());
    // Both calls are made while the first disconnect is pending, one of the same kind and one of
    // another. Neither reaches the service, so the flag covers the link actions together and not
    // each by itself.
    o.view->disconnect();
    o.view->start();
    QCOMPARE(o.service->disconnectCall.count(), 1);
    QCOMPARE(o.service->startCall.count(), 0);
    // The import is not a link action.
    o.view->importWatched();
    QCOMPARE(o.service->importStartCall.count(), 1);
    // A failure must release the flag too, or no link action could run again. The link itself is
    // unchanged, so the body stays Connected.
    o.service->disconnectCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
    QVERIFY(!o.view->busy());
    QCOMPARE(o.view->body(), TraktViewController::Body::Connected);
}

void TraktViewControllerTest::activationPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https") << "https://trakt.tv/activate" << true;
    // Plain http passes as well, and so does a host given as an address with a port. What counts
    // is a web scheme together with a host.
    QTest::newRow("http, loopback") << "http://127.0.0.1:18480/trakt/activate" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    // The scheme is right but the host is empty: three slashes leave nothing between "//" and the
    // path. A check of the scheme alone would let this through.
    QTest::newRow("no host") << "https:///activate" << false;
    QTest::newRow("another program's scheme") << "ms-settings:privacy" << false;
}

void TraktViewControllerTest::activationPage()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QList<QUrl> openedUrls;
    // Replaces the system's opener so that addresses are recorded and nothing is launched. It
    // returns true to report the address as opened.
    TraktViewController::setUrlOpener([&](const QUrl &url) {
        openedUrls.append(url);
        return true;
    });
    Overlay o;
    o.service->statusCall.last()->resolve(traktStatus(false));
    o.view->start();
    o.service->startCall.last()->resolve({1, QStringLiteral("CODE"), address});
    // The address is stored and shown as the backend gave it, even when it will not be opened. The
    // check takes place on opening, not on receiving.
    QCOMPARE(o.view->verificationUrl(), address);
    o.view->openVerificationUrl();
    // The opener is set on the class and not on one controller, and the lambda refers to the local
    // list. It is cleared before the list is compared, because a failed comparison returns from
    // the test at once.
    TraktViewController::setUrlOpener({});
    QCOMPARE(openedUrls.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(openedUrls.first(), QUrl(address));
}

void TraktViewControllerTest::importOneStep_data()
{
    // `stepAnswers` tells whether the processing call succeeds, `stepHasJob` whether its answer
    // carries the job. The second has no effect when the step fails.
    QTest::addColumn<bool>("stepAnswers");
    QTest::addColumn<bool>("stepHasJob");

    QTest::newRow("processed") << true << true;
    QTest::newRow("processed, no job in the answer") << true << false;
    QTest::newRow("step failed") << false << false;
}

void TraktViewControllerTest::importOneStep()
{
    QFETCH(bool, stepAnswers);
    QFETCH(bool, stepHasJob);

    Overlay o;
    o.service->statusCall.last()->resolve(traktStatus(true));
    // The server has no import job yet. That, and not the empty page, selects the "import first"
    // text below; an empty page after a done import has its own wording.
    o.service->importStatusCall.last()->resolve(std::nullopt);
    o.service->listCall.last()->resolve(traktPage(1, 0, {}, {}));
    QCOMPARE(o.view->importButtonText(), QStringLiteral("Importar do Trakt"));
    QCOMPARE(o.view->review()->reviewCardText(),
             QStringLiteral("Importe primeiro o historico do Trakt para calcular a diferenca local."));

    o.view->importWatched();
    // The second press falls while the first is running and is dropped, so only one import is
    // created.
    o.view->importWatched();
    QCOMPARE(o.service->importStartCall.count(), 1);
    o.service->importStartCall.last()->resolve({traktJob(QStringLiteral("queued"))});
    QCOMPARE(o.view->message(), QStringLiteral("Importacao criada. Processando historico do Trakt..."));
    QCOMPARE(o.view->importJob()->status, QStringLiteral("queued"));
    // The step is requested as soon as the start is answered, without another press.
    QCOMPARE(o.service->processCall.count(), 1);

    if (!stepAnswers) {
        o.service->processCall.last()->fail(QStringLiteral("Tempo esgotado."), Failure::Kind::connection);
        QCOMPARE(o.view->message(), QStringLiteral("Tempo esgotado."));
        // The job is read again from the server.
        QCOMPARE(o.service->importStatusCall.count(), 2);
        // The job read again carries no error text, so the card falls back to "erro nao
        // informado". With this answer the import counts as ended.
        TraktImportJobModel failed = traktJob(QStringLiteral("failed"));
        o.service->importStatusCall.last()->resolve(failed);
        QCOMPARE(o.view->importCardText(), QStringLiteral("Falha: erro nao informado"));
        QVERIFY(!o.view->importing());
        return;
    }
    // Without a job in the answer, `step.job` stays empty and the controller keeps the job it had:
    // the status remains "queued" although the message says processed.
    TraktImportProcessModel step;
    if (stepHasJob)
        step.job = traktJob(QStringLiteral("done"));
    o.service->processCall.last()->resolve(step);
    QCOMPARE(o.view->message(), QStringLiteral("Historico do Trakt processado."));
    QCOMPARE(o.view->importJob()->status, stepHasJob ? QStringLiteral("done") : QStringLiteral("queued"));
    // Exactly one step, then page 1 of the review.
    QCOMPARE(o.service->processCall.count(), 1);
    QCOMPARE(o.service->listCall.args.last(), qint64(1));
    // The import is not over when the step answers: it stays busy until the review page has
    // arrived. The button then changes together with the numbers the review card shows.
    QVERIFY(o.view->importing());
    o.service->listCall.last()->resolve(traktPage(1, 45, ids(1, 20), {1, 3}));
    QVERIFY(!o.view->importing());
    QCOMPARE(o.view->importButtonText(), QStringLiteral("Importar novamente"));
    // Only a done job lets the review open. In the row without a job the page of 45 is loaded too,
    // but the job is still "queued", so the review stays closed.
    QCOMPARE(o.view->review()->canOpenReview(), stepHasJob);
    if (stepHasJob)
        QCOMPARE(o.view->review()->reviewCardText(),
                 QStringLiteral("45 item(ns) locais podem ser revisados antes de qualquer envio."));
}

void TraktViewControllerTest::rowSendRules()
{
    Overlay o;
    // 45 items in all, 20 on this page, and only rows 2 and 5 reliable.
    o.openReview(traktPage(1, 45, ids(1, 20), {2, 5}));
    QVERIFY(o.view->review()->gridShown());
    QVERIFY(o.view->review()->reviewOpen());
    QVERIFY(!o.view->review()->canOpenReview());

    // Not reliable, or not on the page shown: nothing goes out.
    o.view->review()->sendReconciliationItem(1);
    o.view->review()->sendReconciliationItem(99);
    o.view->review()->ignoreReconciliationItem(99);
    QCOMPARE(o.service->sendCall.count(), 0);
    QCOMPARE(o.service->ignoreCall.count(), 0);
    // Ignoring needs only that the row is on the page; reliability matters for sending alone.
    QVERIFY(o.view->review()->canIgnoreRow(1));

    o.view->review()->sendReconciliationItem(2);
    o.view->review()->sendReconciliationItem(2);
    QCOMPARE(o.service->sendCall.args, QList<qint64>{2});
    // The busy state belongs to the row: row 2 takes no second press while row 5 can still be
    // sent.
    QVERIFY(o.view->review()->isRowBusy(2));
    QVERIFY(o.view->review()->canSendRow(5));
    o.service->sendCall.last()->fail(QStringLiteral("Registro nao encontrado ou ja processado."),
                                     Failure::Kind::business);
    QCOMPARE(o.view->message(), QStringLiteral("Registro nao encontrado ou ja processado."));
    QVERIFY(o.view->review()->canSendRow(2));
    // A refused send changed nothing that was confirmed, so no reload follows. The count is still
    // the two reads made by `openReview`.
    QCOMPARE(o.service->listCall.count(), 2);
}

void TraktViewControllerTest::staleUntilReloadedAfterTheLastChange()
{
    Overlay o;
    o.openReview(traktPage(1, 45, ids(1, 20), {2, 5, 7}));
    // Two changes are under way together, on different rows. They end one after the other below,
    // so that the second ends while the reload caused by the first is still running.
    o.view->review()->sendReconciliationItem(2);
    o.view->review()->ignoreReconciliationItem(4);
    QCOMPARE(o.service->sendCall.count(), 1);
    QCOMPARE(o.service->ignoreCall.count(), 1);
    const int loadsBefore = o.service->listCall.count();

    o.service->sendCall.last()->resolve(Done{});
    QCOMPARE(o.view->message(), QStringLiteral("Registro enviado ao Trakt."));
    QCOMPARE(o.service->listCall.count(), loadsBefore + 1);
    // Row 2 is gone on the server but still shown: nothing may be sent.
    QVERIFY(!o.view->review()->pageCurrent());
    QVERIFY(!o.view->review()->canSendRow(5));
    QVERIFY(!o.view->review()->canSendPage());
    o.view->review()->sendReconciliationPage();
    // The press on row 5 is not lost but kept for later; it goes out at the end of the test. The
    // page send just before it is simply dropped.
    o.view->review()->sendReconciliationItem(5);
    QCOMPARE(o.service->sendPageCall.count(), 0);
    QCOMPARE(o.service->sendCall.count(), 1);

    // The ignore ends while the first reload runs: its reload waits.
    o.service->ignoreCall.last()->resolve(Done{});
    QCOMPARE(o.service->listCall.count(), loadsBefore + 1);
    // Row 4 is still in this answer because it was read before the ignore ended. Enabling actions
    // from it would offer a row the server no longer holds.
    o.service->listCall.last()->resolve(traktPage(1, 44, {1, 3, 4, 5, 6, 7}, {5, 7}));
    // That page was read before the ignore: still not the server's state,
    // and the waiting reload is on its way.
    QVERIFY(!o.view->review()->pageCurrent());
    QCOMPARE(o.service->listCall.count(), loadsBefore + 2);
    // The ignore of row 4 has already been answered, yet the row stays busy until a page read
    // after that answer arrives.
    QVERIFY(o.view->review()->isRowBusy(4));
    o.service->listCall.last()->resolve(traktPage(1, 43, {1, 3, 5, 6, 7}, {5, 7}));
    QVERIFY(o.view->review()->pageCurrent());
    QVERIFY(!o.view->review()->loadingReview());
    // Row 5, pressed while the page was stale, goes now that it is current.
    QCOMPARE(o.service->sendCall.args, (QList<qint64>{2, 5}));
    QVERIFY(o.view->review()->canSendRow(7));
    QVERIFY(o.view->review()->canSendPage());
    // The range comes from the page number and the total, not from the number of rows received:
    // page 1 of 43 covers 1 to 20, although this answer lists only five rows.
    QCOMPARE(o.view->review()->rangeText(), QStringLiteral("1-20 de 43"));
}

// A row's "Enviar" or "Ignorar" pressed while the first send's reload runs
// waits for that page and goes only for a row it still holds (reliable, for
// a send).
void TraktViewControllerTest::pressedWhileReloadingGoesAfter_data()
{
    QTest::addColumn<bool>("send");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<QList<qint64>>("reloaded");
    QTest::addColumn<QList<qint64>>("reliable");
    QTest::addColumn<bool>("goes");

    QTest::newRow("send") << true << qint64(5) << QList<qint64>{1, 3, 4, 5} << QList<qint64>{5} << true;
    QTest::newRow("ignore") << false << qint64(4) << QList<qint64>{1, 3, 4, 5} << QList<qint64>{5} << true;
    // Row 5 has gone from the reloaded page, so the kept press is dropped.
    QTest::newRow("row left the page")
        << true << qint64(5) << QList<qint64>{1, 3, 4} << QList<qint64>{} << false;
    // Row 5 is still listed but its match is no longer reliable. A send is checked again against
    // the new page and not only when it is pressed.
    QTest::newRow("row no longer reliable")
        << true << qint64(5) << QList<qint64>{1, 3, 4, 5} << QList<qint64>{} << false;
}

void TraktViewControllerTest::pressedWhileReloadingGoesAfter()
{
    QFETCH(bool, send);
    QFETCH(qint64, row);
    QFETCH(QList<qint64>, reloaded);
    QFETCH(QList<qint64>, reliable);
    QFETCH(bool, goes);

    Overlay o;
    o.openReview(traktPage(1, 5, ids(1, 5), {2, 5}));
    o.view->review()->sendReconciliationItem(2);
    // The answer to this first send starts the reload that the rest of the test happens in. That
    // reload stays unanswered until all the presses have been made.
    o.service->sendCall.last()->resolve(Done{});
    QVERIFY(o.view->review()->loadingReview());
    const int loads = o.service->listCall.count();

    // An unreliable row's send is not taken, not even for later.
    QVERIFY(!o.view->review()->acceptsSend(1));
    // `acceptsSend` and `acceptsIgnore` say whether a press would be taken, now or for later. They
    // are true here although nothing can go out until the page arrives.
    QVERIFY(send ? o.view->review()->acceptsSend(row) : o.view->review()->acceptsIgnore(row));
    if (send)
        o.view->review()->sendReconciliationItem(row);
    else
        o.view->review()->ignoreReconciliationItem(row);
    o.view->review()->sendReconciliationItem(1);
    QCOMPARE(o.service->sendCall.args, QList<qint64>{2});
    QCOMPARE(o.service->ignoreCall.count(), 0);
    // A press that is waiting already marks its row busy, before any request exists for it.
    QVERIFY(o.view->review()->isRowBusy(row));
    // Pressed twice, it still goes once.
    QVERIFY(!o.view->review()->acceptsSend(row) && !o.view->review()->acceptsIgnore(row));

    o.service->listCall.last()->resolve(traktPage(1, 4, reloaded, reliable));
    // The kept press goes out on the page just read. No further list read is made first.
    QCOMPARE(o.service->listCall.count(), loads);
    const QList<qint64> expected = goes ? QList<qint64>{row} : QList<qint64>{};
    // `mid(1)` skips the send of row 2 from the setup, leaving only what went out after the
    // reload. The next line checks that the other kind of action did not go out instead.
    QCOMPARE(send ? o.service->sendCall.args.mid(1) : o.service->ignoreCall.args, expected);
    QCOMPARE(send ? o.service->ignoreCall.count() : o.service->sendCall.count() - 1, 0);
    // A press that went out keeps its row busy; a dropped one frees the row.
    QCOMPARE(o.view->review()->isRowBusy(row), goes);
    if (!goes)
        return;
    o.view->review()->sendReconciliationItem(row);
    o.view->review()->ignoreReconciliationItem(row);
    // Two in all: the first send of row 2 and the kept action. The two presses just above were
    // made while that action was running and added nothing.
    QCOMPARE(o.service->sendCall.count() + o.service->ignoreCall.count(), 2);
    if (send)
        o.service->sendCall.last()->resolve(Done{});
    else
        o.service->ignoreCall.last()->resolve(Done{});
    QCOMPARE(o.view->message(),
             send ? QStringLiteral("Registro enviado ao Trakt.")
                  : QStringLiteral("Item removido da lista de envio ao Trakt."));
    QCOMPARE(o.service->listCall.count(), loads + 1);
}

// Two rows' "Enviar" 150 ms apart, the second while the first one's reload
// runs: both requests reach the backend, in the order pressed.
void TraktViewControllerTest::secondSendReachesTheBackendAfterTheFirst()
{
    // Time moves only through `advance`, so the 100 ms answers and the 150 ms between the presses
    // are exact and cost no real waiting. The requests themselves still travel over a socket,
    // hence the `spinUntil` loops.
    test::FakeClock clock;
    ScriptedHttpPeer peer;
    BackendAt backend(peer.baseUrl());
    const QByteArray done = ScriptedAnswer::response(200, envelope("null"),
                                                     {{"Content-Type", "application/json"}});
    peer.enqueue(ScriptedAnswer().wait(100).write(done).close());
    peer.enqueue(ScriptedAnswer().wait(100).write(done).close());

    Overlay o(traktSession(), std::make_shared<NetworkSendTraktService>());
    o.openReview(traktPage(1, 5, ids(1, 5), {2, 5}));
    const int loads = o.service->listCall.count();

    o.view->review()->sendReconciliationItem(2);
    // The clock moves only once the peer has the request, so that the scripted wait is not skipped
    // before there is anything to answer.
    QVERIFY(test::spinUntil([&] { return peer.requests().size() == 1; }));
    clock.advance(100);
    // The list reads stay with the fake and are held, so a new one appearing is the sign that the
    // first send was answered.
    QVERIFY(test::spinUntil([&] { return o.service->listCall.count() == loads + 1; }));
    QCOMPARE(o.view->message(), QStringLiteral("Registro enviado ao Trakt."));
    // 100 ms before and 50 ms here make the second press 150 ms after the first. The reload is
    // still unanswered, so this press is kept and the peer has one request so far.
    clock.advance(50);
    o.view->review()->sendReconciliationItem(5);

    // Row 5 is still listed and reliable here, which releases the kept send; the second request
    // follows from this answer.
    o.service->listCall.last()->resolve(traktPage(1, 4, {1, 3, 4, 5}, {5}));
    QVERIFY(test::spinUntil([&] { return peer.requests().size() == 2; }));
    clock.advance(100);
    QVERIFY(test::spinUntil([&] { return o.service->listCall.count() == loads + 2; }));
    QList<qint64> sent;
    for (const RecordedRequest &request : peer.requests()) {
        const QJsonObject body = jsonObject(request.body);
        // Checks both requests as the peer received them, so what counts is the body that went
        // over the network and its order, not what the controller meant to send.
        QCOMPARE(body.value("endpoint").toString(), QStringLiteral("trakt_reconciliation_send"));
        sent.append(body.value("id").toInteger());
    }
    QCOMPARE(sent, (QList<qint64>{2, 5}));
    o.service->listCall.last()->resolve(traktPage(1, 3, {1, 3, 4}, {}));
    QVERIFY(o.view->review()->pageCurrent());
    QVERIFY(!o.view->review()->isRowBusy(5));
}

// After a row was sent, the page read again keeps the rows where they were:
// the sent one stays in its place, done, rows that joined the page come
// after; another page, a fresh read or the pointer leaving lets them go.
void TraktViewControllerTest::rowsKeepTheirPlaces()
{
    Overlay o;
    // Watches the row model through every change of this test and fails the test when its signals
    // and contents disagree. Rows are inserted, kept and removed below, which is where such
    // mistakes would show.
    QAbstractItemModelTester tester(o.view->review()->rowModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    o.openReview(traktPage(1, 45, ids(1, 4), {1, 2, 3}));
    QCOMPARE(o.view->review()->rowModel()->count(), 4);

    o.view->review()->sendReconciliationItem(2);
    o.service->sendCall.last()->resolve(Done{});
    o.service->listCall.last()->resolve(traktPage(1, 44, {1, 3, 4, 21}, {1, 3}));
    // The order on screen is 1, 2 (done), 3, 4, 21: row 2 keeps its index 1 and row 21, which
    // moved up from the next page, is added at the end. That makes five rows for a page of four.
    QCOMPARE(shownIds(*o.view, false), (QList<qint64>{1, 3, 4, 21}));
    QCOMPARE(shownIds(*o.view, true), QList<qint64>{2});
    QCOMPARE(o.view->review()->rows().at(1).toMap().value("id").toLongLong(), 2);
    QCOMPARE(o.view->review()->rowModel()->count(), 5);
    const QVariantMap settled = o.view->review()
                                    ->rowModel()
                                    ->data(o.view->review()->rowModel()->index(1),
                                           TraktReviewRowListModel::RowRole)
                                    .toMap();
    QCOMPARE(settled.value("id").toLongLong(), 2);
    // A settled row takes no action, and it is not shown as busy either: its change is finished.
    QVERIFY(!settled.value("acceptsSend").toBool() && !settled.value("acceptsIgnore").toBool());
    QVERIFY(!settled.value("busy").toBool());
    // The done row is not on the page: nothing goes for it.
    o.view->review()->ignoreReconciliationItem(2);
    QCOMPARE(o.service->ignoreCall.count(), 0);

    // A second change keeps both in place.
    o.view->review()->ignoreReconciliationItem(4);
    o.service->ignoreCall.last()->resolve(Done{});
    o.service->listCall.last()->resolve(traktPage(1, 43, {1, 3, 21, 22}, {1, 3}));
    // Six rows: 1, 2 (done), 3, 4 (done), 21, 22. Done rows from earlier changes stay through
    // later reloads and add up until something releases them.
    QCOMPARE(o.view->review()->rows().size(), 6);
    QCOMPARE(shownIds(*o.view, true), (QList<qint64>{2, 4}));
    QCOMPARE(shownIds(*o.view, false), (QList<qint64>{1, 3, 21, 22}));

    // Releasing drops the done rows without reading anything; the four live rows of the last page
    // remain.
    o.view->review()->releaseSettledRows();
    QCOMPARE(shownIds(*o.view, true), QList<qint64>{});
    QCOMPARE(o.view->review()->rowModel()->count(), 4);

    // A read that follows no change of the overlay shows the page as sent.
    o.view->review()->sendReconciliationItem(1);
    o.service->sendCall.last()->resolve(Done{});
    o.service->listCall.last()->resolve(traktPage(1, 42, {3, 21, 22}, {3}));
    QCOMPARE(shownIds(*o.view, true), QList<qint64>{1});
    // A reload asked for by hand is a fresh read. The page is the same as before, but the done row
    // 1 is no longer kept.
    o.view->reload();
    o.service->statusCall.last()->resolve(traktStatus(true));
    o.service->listCall.last()->resolve(traktPage(1, 42, {3, 21, 22}, {3}));
    QCOMPARE(shownIds(*o.view, true), QList<qint64>{});
    QCOMPARE(shownIds(*o.view, false), (QList<qint64>{3, 21, 22}));
}

void TraktViewControllerTest::emptiedLastPageShowsThePreviousOne()
{
    Overlay o;
    // At 20 rows a page, 41 items make three pages, the last with the single row 41.
    o.openReview(traktPage(1, 41, ids(1, 20), {}));
    o.view->review()->nextPage();
    o.service->listCall.last()->resolve(traktPage(2, 41, ids(21, 40), {}));
    o.view->review()->nextPage();
    o.service->listCall.last()->resolve(traktPage(3, 41, {41}, {41}));
    QCOMPARE(o.view->review()->rangeText(), QStringLiteral("41-41 de 41"));
    QVERIFY(!o.view->review()->canGoForward());

    o.view->review()->sendReconciliationItem(41);
    o.service->sendCall.last()->resolve(Done{});
    // The reload asks for the same page first; that the page has become empty is learned only from
    // its answer.
    QCOMPARE(o.service->listCall.args.last(), qint64(3));
    o.service->listCall.last()->resolve(traktPage(3, 40, {}, {}));
    // Not "41-40 de 40" over an empty grid: the page before it.
    QCOMPARE(o.service->listCall.args.last(), qint64(2));
    QVERIFY(o.view->review()->loadingReview());
    o.service->listCall.last()->resolve(traktPage(2, 40, ids(21, 40), {}));
    QCOMPARE(o.view->review()->rangeText(), QStringLiteral("21-40 de 40"));
    QVERIFY(o.view->review()->pageCurrent());
    QVERIFY(!o.view->review()->loadingReview());

    // The last row of all leaves page 1 with nothing: shown as it is.
    Overlay p;
    p.openReview(traktPage(1, 1, {7}, {7}));
    p.view->review()->ignoreReconciliationItem(7);
    p.service->ignoreCall.last()->resolve(Done{});
    p.service->listCall.last()->resolve(traktPage(1, 0, {}, {}));
    QCOMPARE(p.view->review()->rangeText(), QStringLiteral("0-0 de 0"));
    QVERIFY(!p.view->review()->gridShown());
    QCOMPARE(p.view->review()->reviewCardText(),
             QStringLiteral("Nenhum item local pendente de envio ao Trakt foi encontrado."));
}

void TraktViewControllerTest::pageSend()
{
    Overlay o;
    // The answers say page 2, and that number is the one the page send and its reload use.
    o.openReview(traktPage(2, 45, ids(21, 40), {22}));
    o.view->review()->sendReconciliationPage();
    // Dropped, because the first page send is still running.
    o.view->review()->sendReconciliationPage();
    QCOMPARE(o.service->sendPageCall.args, QList<qint64>{2});
    QVERIFY(!o.view->review()->canSendPage());
    // The answer carries 3 sent and 1 failed. The message repeats these counts and does not work
    // them out from the page, which has a single reliable row.
    o.service->sendPageCall.last()->resolve({3, 1});
    QCOMPARE(o.view->message(), QStringLiteral("Pagina processada: 3 enviado(s), 1 falha(s)."));
    QCOMPARE(o.service->listCall.args.last(), qint64(2));
    QVERIFY(!o.view->review()->pageCurrent());
    o.service->listCall.last()->resolve(traktPage(2, 42, ids(21, 40), {}));
    QVERIFY(o.view->review()->pageCurrent());
    QVERIFY(!o.view->review()->sendingPage());
    // No reliable row left on the page.
    QVERIFY(!o.view->review()->canSendPage());

    // Nothing loaded: nothing to send.
    Overlay empty;
    empty.view->review()->sendReconciliationPage();
    QCOMPARE(empty.service->sendPageCall.count(), 0);
}

void TraktViewControllerTest::paging()
{
    Overlay o;
    o.openReview(traktPage(1, 45, ids(1, 20), {}));
    QVERIFY(!o.view->review()->canGoBack());
    QVERIFY(o.view->review()->canGoForward());
    o.view->review()->nextPage();
    // Both directions are closed while a page loads, so a second press cannot skip a page. Row 1
    // had no action of its own, yet it reads as busy because its page is being replaced.
    QVERIFY(!o.view->review()->canGoForward());
    QVERIFY(!o.view->review()->canGoBack());
    QVERIFY(o.view->review()->isRowBusy(1));
    o.service->listCall.last()->resolve(traktPage(2, 45, ids(21, 40), {}));
    o.view->review()->nextPage();
    o.service->listCall.last()->resolve(traktPage(3, 45, ids(41, 45), {}));
    // The end of the range is cut to the total: the third page would reach 60, but there are 45
    // items. That is also why there is no way forward.
    QCOMPARE(o.view->review()->rangeText(), QStringLiteral("41-45 de 45"));
    QVERIFY(!o.view->review()->canGoForward());
    o.view->review()->previousPage();
    QCOMPARE(o.service->listCall.args.last(), qint64(2));
    // A failed load keeps the page shown.
    o.service->listCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
    // The controller had asked for page 2, but after the failure it still shows page 3 with its
    // own range. No message appears either.
    QCOMPARE(o.view->review()->rangeText(), QStringLiteral("41-45 de 45"));
    QVERIFY(!o.view->hasMessage());
}

void TraktViewControllerTest::lateAnswersChangeNothing()
{
    // Destroys the controller with a link start, an import start and the list read still pending,
    // then answers all three. Answers that arrive after the overlay has closed must not reach the
    // destroyed controller.
    Overlay o;
    o.service->statusCall.last()->resolve(traktStatus(false));
    o.view->start();
    o.view->importWatched();
    o.view.reset();
    o.service->startCall.last()->resolve(
        {1, QStringLiteral("CODE"), QStringLiteral("https://trakt.tv/activate")});
    o.service->importStartCall.last()->resolve({traktJob(QStringLiteral("queued"))});
    o.service->listCall.last()->resolve(traktPage(1, 1, {1}, {1}));
    // Normally the answered import start leads straight to the processing step. No such call here
    // means the chain ended together with the controller.
    QCOMPARE(o.service->processCall.count(), 0);
}

void TraktViewControllerTest::closeWithoutResult()
{
    Overlay o;
    bool completed = false;
    // Starts as a valid value, so an invalid result afterwards can come only from the route having
    // completed without one.
    QVariant result = QStringLiteral("unset");
    connect(o.route, &NavigatorRoute::completed, this, [&] {
        completed = true;
        result = o.route->result();
    });
    o.view->close();
    QVERIFY(completed);
    QVERIFY(!result.isValid());
    // Only the home route is left.
    QCOMPARE(o.navigator.depth(), 1);
}

// Runs the tests on an application object without a GUI; nothing here needs a window. The moc file
// is included below because the test class, with its Q_OBJECT, is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TraktViewControllerTest)
#include "tst_trakt_view_controller.moc"
