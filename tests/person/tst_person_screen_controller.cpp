// The person page's logic against a fake service: its four states, retry
// with the first token and id, the hero and the cards derived from the
// record with the title page's fallbacks, and a library card that opens its
// title page only while the person page is on top.

#include "support/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/person/PersonDetailScreenController.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Compared again on the first request, on the retry and on the session handed to the opened title
// page.
const QString token = QStringLiteral("person-token");
// An http address, so it passes the loadable check and can be shown both while loading and after a
// record without a picture.
const QString fallbackPicture = QStringLiteral("http://127.0.0.1/t/p/w185/pp0007.jpg");

// Builds one record in two forms. The queued form has no TMDB credits, so the empty filmography
// text applies; the other carries one, with a poster address that must be refused.
PersonDetailModel recordOf(bool queued)
{
    PersonDetailModel d;
    d.person = PersonModel{};
    d.person->name = QStringLiteral("Ana Prado");
    d.person->knownForDepartment = QStringLiteral("Directing");
    // Four names, one more than the line shows, so "Quarta" must be missing from the result.
    d.person->alsoKnownAs = {QStringLiteral("A. Prado"), QStringLiteral("Aninha"), QStringLiteral("AP"),
                             QStringLiteral("Quarta")};
    d.person->birthday = QStringLiteral("1970-05-01");
    PersonCatalogCreditModel local;
    local.item = catalogItem(41, {.title = QStringLiteral("No Catalogo")});
    local.item.releaseYear = 2001;
    local.item.tmdbRating = 7.46;
    local.role = QStringLiteral("director");
    d.credits = {local};
    if (!queued) {
        PersonTmdbCreditModel tmdb;
        tmdb.title = QStringLiteral("Fora");
        tmdb.mediaType = QStringLiteral("tv");
        tmdb.releaseYear = 1999;
        tmdb.character = QStringLiteral("Juiza");
        tmdb.posterUrl = QStringLiteral("qrc:/Telvora/assets/icone_trakt.png");
        d.tmdbCredits = {tmdb};
    }
    d.queued = queued;
    return d;
}

// Sets up a page that has already started, with its request still open. The page is declared last
// and depends on the service and the navigator, so both outlive it.
struct PersonFixture {
    std::shared_ptr<FakePersonService> service = std::make_shared<FakePersonService>();
    Navigator navigator;
    std::unique_ptr<PersonDetailScreenController> page;

    explicit PersonFixture(bool withSession = true)
    {
        // Must come before start(): the request stays unanswered, which lets a test look at the
        // loading state and then choose the reply itself.
        service->detailCall.holdAll();
        page = std::make_unique<PersonDetailScreenController>(service);
        if (withSession) {
            AuthSessionModel session;
            session.accessToken = token;
            page->setSession(session);
        }
        // The id, the fallbacks, the navigator and the route are all in place before start(),
        // which sends the first request at once when there is a session. The person route is
        // pushed first, so the navigator's depth is 1 when a test begins.
        page->setTmdbPersonId(20119);
        page->setFallbackName(QStringLiteral("Ana do titulo"));
        page->setFallbackProfileUrlValue(fallbackPicture);
        NavigatorRoute *route = navigator.push(AppRoutes::person(), {}, RouteOptions{});
        page->setNavigator(&navigator);
        page->setRoute(route);
        page->start();
    }
    ~PersonFixture()
    {
        // The page goes first, so that ending the calls still open cannot reach a live controller.
        page.reset();
        service->detailCall.endUnanswered();
    }
};

} // namespace

class TestPersonScreenController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsThenShowsTheRecord()
    {
        PersonFixture f;
        QCOMPARE(f.page->displayState(), PersonDetailScreenController::Loading);
        QCOMPARE(f.service->detailCall.count(), 1);
        QCOMPARE(f.service->detailCall.tokens.first(), token);
        QCOMPARE(f.service->detailCall.args.first(), 20119);
        QCOMPARE(f.page->loadingImageUrl(), fallbackPicture);

        // Attached before the reply, the testers watch the rows arrive and check that the models'
        // signals and indexes agree. They are declared after the fixture, so they are destroyed
        // before the models they watch.
        QAbstractItemModelTester local(f.page->localCredits());
        QAbstractItemModelTester tmdb(f.page->tmdbCredits());
        f.service->detailCall.last()->resolve(recordOf(false));
        QCOMPARE(f.page->displayState(), PersonDetailScreenController::Loaded);
        QCOMPARE(f.page->name(), QStringLiteral("Ana Prado"));
        // No picture of its own and no image: the title page's.
        QCOMPARE(f.page->imageUrl(), fallbackPicture);
        QCOMPARE(f.page->departmentLabel(), QStringLiteral("Direcao"));
        QCOMPARE(f.page->alsoKnownAs(), QStringLiteral("A. Prado  |  Aninha  |  AP"));
        QCOMPARE(f.page->biography(), QStringLiteral("Biografia ainda nao disponivel."));
        // The record has a birthday but no place or popularity and is not queued, so only the year
        // remains, cut from "1970-05-01".
        QCOMPARE(f.page->metaPills().size(), 1);
        QCOMPARE(f.page->metaPills().first().toMap().value(QStringLiteral("text")).toString(),
                 QStringLiteral("1970"));

        QCOMPARE(f.page->localCredits()->count(), 1);
        QCOMPARE(f.page->localCredits()->value(0, QStringLiteral("title")).toString(),
                 QStringLiteral("No Catalogo"));
        QCOMPARE(f.page->localCredits()->value(0, QStringLiteral("roleText")).toString(),
                 QStringLiteral("Direcao"));
        QCOMPARE(f.page->localCredits()->value(0, QStringLiteral("extra")).toString(),
                 QStringLiteral("2001"));
        QCOMPARE(f.page->localCredits()->value(0, QStringLiteral("rating")).toString(),
                 QStringLiteral("7.5"));
        QVERIFY(f.page->localCredits()->value(0, QStringLiteral("tappable")).toBool());
        QCOMPARE(f.page->tmdbCredits()->value(0, QStringLiteral("roleText")).toString(),
                 QStringLiteral("Juiza"));
        QCOMPARE(f.page->tmdbCredits()->value(0, QStringLiteral("extra")).toString(),
                 QStringLiteral("1999  |  Serie"));
        // A TMDB credit is not a library title, so its card has nothing to open, unlike the
        // library card above.
        QVERIFY(!f.page->tmdbCredits()->value(0, QStringLiteral("tappable")).toBool());
        // A server-sent qrc: poster is not loaded: the card shows its placeholder.
        QCOMPARE(f.page->tmdbCredits()->value(0, QStringLiteral("imageUrl")).toString(), QString());
    }

    void queuedPerson()
    {
        PersonFixture f;
        f.service->detailCall.last()->resolve(recordOf(true));
        QVERIFY(f.page->queued());
        QCOMPARE(f.page->tmdbCredits()->count(), 0);
        QCOMPARE(f.page->tmdbEmptyText(),
                 QStringLiteral("A filmografia esta sendo atualizada em segundo plano."));
        // The birthday pill is still there; the queue notice comes after it, which is why the last
        // pill is read.
        QCOMPARE(f.page->metaPills().last().toMap().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Atualizando"));
        QVERIFY(
            f.page->biography().startsWith(QStringLiteral("A ficha desta pessoa esta sendo enriquecida")));
    }

    // A failure shows the connection error with its message; retry asks
    // again with the first token and id and shows the opening view meanwhile.
    void failureAndRetry()
    {
        PersonFixture f;
        // The spy is created after the fixture has started the page, so the change into the first
        // loading state is not counted.
        QSignalSpy states(f.page.get(), &PersonDetailScreenController::displayStateChanged);
        f.service->detailCall.last()->fail(QStringLiteral("Sem conexao com o servidor."));
        QCOMPARE(f.page->displayState(), PersonDetailScreenController::ConnectionFailed);
        QCOMPARE(f.page->errorMessage(), QStringLiteral("Sem conexao com o servidor."));

        f.page->retry();
        QCOMPARE(f.page->displayState(), PersonDetailScreenController::Loading);
        // The retry is a second request, not a replay of the first reply. The token and id are not
        // set again by the test, so the controller must have kept them.
        QCOMPARE(f.service->detailCall.count(), 2);
        QCOMPARE(f.service->detailCall.tokens.last(), token);
        QCOMPARE(f.service->detailCall.args.last(), 20119);
        f.service->detailCall.last()->resolve(recordOf(false));
        QCOMPARE(f.page->displayState(), PersonDetailScreenController::Loaded);
        // One change each for the failure, the return to loading and the loaded record.
        QCOMPARE(states.count(), 3);
    }

    void withoutASessionThePlainError()
    {
        PersonFixture f(false);
        // Without a session the page ends in Failed, not ConnectionFailed, and no request goes
        // out. Retry does not send one either, because there is still no token to ask with.
        QCOMPARE(f.page->displayState(), PersonDetailScreenController::Failed);
        QCOMPARE(f.service->detailCall.count(), 0);
        f.page->retry();
        QCOMPARE(f.service->detailCall.count(), 0);
    }

    // A library card pushes its title page over the person page, once: while
    // another route is on top a tap opens nothing.
    void libraryCardOpensItsTitle()
    {
        PersonFixture f;
        f.service->detailCall.last()->resolve(recordOf(false));
        f.page->openLocalCredit(0);
        // The person route pushed by the fixture plus the title page now above it.
        QCOMPARE(f.navigator.depth(), 2);
        NavigatorRoute *title = f.navigator.currentRoute();
        QCOMPARE(title->screen().toUrl(), AppRoutes::catalogDetail());
        // The title page receives the whole library item, id 41 from the record, together with the
        // session, so it can make its own requests with the same token.
        QCOMPARE(variantValue<CatalogItemModel>(title->properties().value(QStringLiteral("item")))->id, 41);
        QCOMPARE(
            variantValue<AuthSessionModel>(title->properties().value(QStringLiteral("session")))->accessToken,
            token);
        // The title page is now on top, so a second tap on the same card adds nothing. Row 5 does
        // not exist in a list of one, and asking for it changes nothing either.
        f.page->openLocalCredit(0);
        f.page->openLocalCredit(5);
        QCOMPARE(f.navigator.depth(), 2);
    }
};

// The controller is driven without any window, so a core application is enough.
QTEST_GUILESS_MAIN(TestPersonScreenController)
#include "tst_person_screen_controller.moc"
