// The title page's cast and similar rows drawn from a real page controller
// (fake services, fake clock) while their lists come and go: the similar
// titles arrive after each detail, and each enrichment refresh empties them
// again and may bring another cast. Every step must show the right cards or
// the placeholders with their note, and the rows must build every card with
// its data: any warning fails the test.

#include "support/CatalogFakes.h"

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/title/CatalogDetailScreenController.h"
#include "support/FakeClock.h"
#include "support/QmlScene.h"
#include "support/SceneWaits.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace telvora;
using namespace telvora::test;

namespace {

ContentContributorModel castMember(const QString &name, qint64 tmdbId)
{
    ContentContributorModel c;
    c.name = name;
    c.role = QStringLiteral("cast");
    c.entityTmdbId = tmdbId;
    return c;
}

// The movie as one load of the page returns it: still being enriched (so
// the page refreshes it), with `cast`.
CatalogDetailModel movieWithCast(const QStringList &cast)
{
    CatalogDetailModel d;
    d.item = catalogItem(9, {.title = QStringLiteral("Filme")});
    d.onDemand = OnDemandEnrichmentModel{true, 2};
    for (const QString &name : cast)
        d.contributors.append(castMember(name, 1000 + d.contributors.size()));
    return d;
}

QList<CatalogItemModel> titlesNamed(const QStringList &names, qint64 firstId)
{
    QList<CatalogItemModel> items;
    for (const QString &name : names)
        items.append(catalogItem(firstId + items.size(), {.title = name, .withPoster = false}));
    return items;
}

} // namespace

class TestTitleCarousels : public QObject
{
    Q_OBJECT

    struct Step {
        const char *what;
        // Moves the page on: a detail load, or the similar titles' answer.
        std::function<void()> act;
        QStringList people;  // the cards of the cast row, empty: placeholders
        QStringList similar; // the cards of the similar row, empty: placeholders
    };

    FakeClock m_clock;
    std::shared_ptr<FakeCatalogService> m_catalog;
    std::unique_ptr<CatalogDetailScreenController> m_page;
    QmlScene m_scene;

    void answerDetail(const CatalogDetailModel &detail)
    {
        m_catalog->detailCall.answer = [detail](const qint64 &) {
            return Reply<CatalogDetailModel>::ready(detail);
        };
    }
    // The next enrichment refresh, answered with `detail`.
    void refreshWith(const CatalogDetailModel &detail)
    {
        answerDetail(detail);
        m_clock.advance(4000); // the 2 s the detail asks for, 4 s at least
    }

    // What is wrong with the row `rowName`: its cards (named `cardName`,
    // read by `textProperty`, left to right) must be `expected`, or with none
    // expected eight placeholders over the note `emptyText`. Empty when right.
    QString rowFault(const char *rowName, QStringView cardName, const char *textProperty,
                     const QStringList &expected, const QString &emptyText) const
    {
        QQuickItem *row = m_scene.find(QString::fromLatin1(rowName));
        if (!row)
            return QStringLiteral("no row");
        QList<QQuickItem *> cards = m_scene.findAll(cardName, row, true);
        std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        QStringList shown;
        for (QQuickItem *card : cards)
            shown << card->property(textProperty).toString();
        const qsizetype placeholders = m_scene.findAll(u"skeletonCard", row, true).size();
        QQuickItem *note = m_scene.find(u"sectionEmptyNote", row);
        const bool noteShown = note && note->isVisible();
        if (shown != expected)
            return QStringLiteral("cards [%1], expected [%2]").arg(shown.join(u", "), expected.join(u", "));
        if (placeholders != (expected.isEmpty() ? 8 : 0))
            return QStringLiteral("%1 placeholders").arg(placeholders);
        if (noteShown != expected.isEmpty())
            return noteShown ? QStringLiteral("the note is shown") : QStringLiteral("no note");
        if (noteShown && note->property("text").toString() != emptyText)
            return QStringLiteral("the note reads ") + note->property("text").toString();
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_catalog = std::make_shared<FakeCatalogService>();
        m_catalog->similarCall.holdAll();
        answerDetail(movieWithCast({}));
        m_page = std::make_unique<CatalogDetailScreenController>(CatalogDetailScreenController::Services{
            m_catalog, std::make_shared<FakePlaybackService>(), std::make_shared<FakeFavoriteService>()});
        AuthSessionModel session;
        session.accessToken = QStringLiteral("page-token");
        m_page->setSession(session);
        m_page->setItem(catalogItem(9));
    }
    void cleanup()
    {
        m_scene.load(QStringLiteral("Item {}"), QSize(10, 10));
        m_page.reset();
        m_catalog->similarCall.endUnanswered();
    }

    void rowsFollowTheirListsAndBuildEveryCardWithItsData()
    {
        // Anything the rows say about their cards is a fault.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

        QVERIFY(m_scene.load(QStringLiteral("TypedDetailPanel {}"), QSize(1280, 1500),
                             {{QStringLiteral("controller"), QVariant::fromValue(m_page.get())}}));
        m_page->start();
        m_clock.advance(0);
        QCOMPARE(m_page->displayState(), CatalogDetailScreenController::Loaded);

        const auto similarArrive = [this](const QStringList &names, qint64 firstId) {
            return [this, names, firstId] {
                m_catalog->similarCall.last()->resolve(titlesNamed(names, firstId));
            };
        };
        const QList<Step> steps{
            {"the first detail: no cast, the similar titles not in yet", [] {}, {}, {}},
            {"the similar titles arrive", similarArrive({"Outro", "Mais um"}, 21), {}, {"Outro", "Mais um"}},
            {"a refresh brings the cast; its similar titles are on their way",
             [this] {
                 refreshWith(movieWithCast({"Ana", "Rui", "Lia", "Bia"}));
             },
             {"Ana", "Rui", "Lia", "Bia"},
             {}},
            {"other similar titles arrive",
             similarArrive({"Terceiro", "Quarto", "Quinto", "Sexto"}, 31),
             {"Ana", "Rui", "Lia", "Bia"},
             {"Terceiro", "Quarto", "Quinto", "Sexto"}},
            {"a refresh without the cast", [this] { refreshWith(movieWithCast({})); }, {}, {}},
            {"no similar titles at all", similarArrive({}, 0), {}, {}},
            {"a refresh with another cast", [this] { refreshWith(movieWithCast({"Leo"})); }, {"Leo"}, {}},
            {"one similar title", similarArrive({"Setimo"}, 41), {"Leo"}, {"Setimo"}},
        };
        for (const Step &step : steps) {
            step.act();
            QVERIFY2(waitForFrame(m_scene.window()), step.what);
            const QString people = rowFault("peopleRow", u"personCard", "name", step.people,
                                            QStringLiteral("Metadados de elenco ainda nao disponiveis."));
            QVERIFY2(people.isEmpty(), qPrintable(QStringLiteral("%1: cast row: %2").arg(step.what, people)));
            const QString similar = rowFault(
                "similarRow", u"similarCard", "title", step.similar,
                QStringLiteral("Sem semelhantes suficientes no catalogo local ainda."));
            QVERIFY2(similar.isEmpty(),
                     qPrintable(QStringLiteral("%1: similar row: %2").arg(step.what, similar)));
        }
        QCOMPARE(m_catalog->detailCall.count(), 4);
    }
};

QTEST_MAIN(TestTitleCarousels)
#include "tst_title_carousels.moc"
