// The Trakt overlay's texts: the import and review cards, the review's
// range and its rows' details.

#include "TraktFakes.h"

#include "controller/trakt/TraktRules.h"

#include <QTest>

#include <limits>

using namespace telvora;
using namespace telvora::test;
using namespace telvora::trakt_view;

namespace {

// Builds a job in which only the values a row varies are passed in. The received total stays 50
// and the unmatched count 7, which is why each expected text with counts below begins "Recebidos
// 50" and ends "Sem match: 7".
TraktImportJobModel job(const QString &status, qint64 matched, qint64 known,
                        std::optional<QString> error = std::nullopt)
{
    TraktImportJobModel j;
    j.status = status;
    j.totalReceived = 50;
    j.matchedCount = matched;
    j.alreadyKnownCount = known;
    j.notFoundCount = 7;
    j.errorMessage = std::move(error);
    return j;
}

} // namespace

// Qt Test calls each slot once for every row its _data partner adds. QFETCH looks a column up by
// name and type, so both have to agree between the two slots of a pair.
class TraktRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importCard_data();
    void importCard();
    void reviewCard_data();
    void reviewCard();
    void range_data();
    void range();
    void details_data();
    void details();
};

void TraktRulesTest::importCard_data()
{
    QTest::addColumn<std::optional<TraktImportJobModel>>("job");
    QTest::addColumn<QString>("text");

    // The empty optional is written with its full type because a streamed value must have exactly
    // the column's type. The other rows get that same type by deduction from job().
    QTest::newRow("no job") << std::optional<TraktImportJobModel>()
                            << "Baixe seus assistidos do Trakt e una com o historico local.";
    QTest::newRow("applied and known") << std::optional(job("done", 10, 4))
                                       << "Recebidos 50. No catalogo: 10 (6 aplicados, 4 ja conhecidos). Sem match: 7.";
    // The applied count is matched minus known, held at zero: 10 - 12 shows 0, not -2. The known
    // count itself is printed uncorrected, even where it exceeds the matched one.
    QTest::newRow("more known than matched") << std::optional(job("running", 10, 12))
                                             << "Recebidos 50. No catalogo: 10 (0 aplicados, 12 ja conhecidos). Sem match: 7.";
    // A failed job replaces the counts with its reason. The next row leaves the reason unset and
    // gets the fixed wording instead.
    QTest::newRow("failed with its reason") << std::optional(job("failed", 0, 0, QStringLiteral("Trakt fora do ar")))
                                            << "Falha: Trakt fora do ar";
    QTest::newRow("failed without one") << std::optional(job("failed", 0, 0)) << "Falha: erro nao informado";
    // The true difference, 9000000000000000000 + 9000000000000000000, does not fit a qint64, and a
    // plain subtraction would overflow. The card is to show the matched count as the applied one.
    QTest::newRow("counts past the range")
        << std::optional(job("done", 9000000000000000000, -9000000000000000000))
        << "Recebidos 50. No catalogo: 9000000000000000000 (9000000000000000000 aplicados, -9000000000000000000 ja "
           "conhecidos). Sem match: 7.";
    // The status is compared exactly.
    QTest::newRow("Failed is not failed") << std::optional(job("Failed", 3, 1))
                                          << "Recebidos 50. No catalogo: 3 (2 aplicados, 1 ja conhecidos). Sem match: 7.";
}

void TraktRulesTest::importCard()
{
    // The fetched variable hides the job() helper within this function.
    QFETCH(std::optional<TraktImportJobModel>, job);
    QFETCH(QString, text);
    QCOMPARE(importCardText(job), text);
}

void TraktRulesTest::reviewCard_data()
{
    QTest::addColumn<std::optional<TraktImportJobModel>>("job");
    QTest::addColumn<std::optional<TraktReconciliationPageModel>>("page");
    QTest::addColumn<QString>("text");

    const auto done = std::optional(job("done", 1, 0));
    // A page with five items is supplied although there is no job, so the row shows that the job
    // is looked at before the page. The running job in the next row gets the same text.
    QTest::newRow("no job") << std::optional<TraktImportJobModel>() << std::optional(traktPage(1, 5, {}, {}))
                            << "Importe primeiro o historico do Trakt para calcular a diferenca local.";
    QTest::newRow("job not done") << std::optional(job("running", 1, 0)) << std::optional(traktPage(1, 5, {}, {}))
                                  << "Importe primeiro o historico do Trakt para calcular a diferenca local.";
    // No page and a page with total 0 are different cases: the first asks the user to open the
    // review, the second reports that nothing is pending.
    QTest::newRow("done, no page") << done << std::optional<TraktReconciliationPageModel>()
                                   << "Abra a revisao para encontrar itens locais que ainda nao existem no Trakt.";
    // The 45 is the total given to traktPage, more than one page of 20 holds, so the text counts
    // the whole list.
    QTest::newRow("done, rows") << done << std::optional(traktPage(1, 45, {}, {}))
                                << "45 item(ns) locais podem ser revisados antes de qualquer envio.";
    QTest::newRow("done, none") << done << std::optional(traktPage(1, 0, {}, {}))
                                << "Nenhum item local pendente de envio ao Trakt foi encontrado.";
}

void TraktRulesTest::reviewCard()
{
    QFETCH(std::optional<TraktImportJobModel>, job);
    QFETCH(std::optional<TraktReconciliationPageModel>, page);
    QFETCH(QString, text);
    QCOMPARE(reviewCardText(job, page), text);
}

void TraktRulesTest::range_data()
{
    QTest::addColumn<qint64>("page");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasNext");
    QTest::addColumn<qint64>("last");

    // With 20 rows to a page, page p runs from (p - 1) * 20 + 1 to the smaller of p * 20 and the
    // total. Page 2 of 45 is thus 21-40 and page 3 is 41-45. The last page is 45 / 20 rounded up,
    // 3.
    QTest::newRow("first of three") << qint64(1) << qint64(45) << "1-20 de 45" << true << qint64(3);
    QTest::newRow("second of three") << qint64(2) << qint64(45) << "21-40 de 45" << true << qint64(3);
    QTest::newRow("last, partly full") << qint64(3) << qint64(45) << "41-45 de 45" << false << qint64(3);
    // The boundary case: 2 * 20 equals the total, so there is no next page, and rounding up must
    // not add an empty third one.
    QTest::newRow("exactly full") << qint64(2) << qint64(40) << "21-40 de 40" << false << qint64(2);
    // An empty list starts its range at 0, not 1, but its last page is still 1.
    QTest::newRow("none") << qint64(1) << qint64(0) << "0-0 de 0" << false << qint64(1);
    // Pages not read from an answer: the counting saturates instead of wrapping.
    QTest::newRow("huge page") << qint64(4611686018427387904) << qint64(45) << "9223372036854775807-45 de 45" << false
                               << qint64(3);
    // The last page is 9223372036854775807 / 20 rounded up. Adding 19 before dividing, the usual
    // way to round up, would overflow here.
    QTest::newRow("huge total") << qint64(1) << std::numeric_limits<qint64>::max() << "1-20 de 9223372036854775807"
                                << true << qint64(461168601842738791);
}

void TraktRulesTest::range()
{
    QFETCH(qint64, page);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QFETCH(bool, hasNext);
    QFETCH(qint64, last);
    // traktPage has to pass the page and total on unaltered. Reading them with fromJson would cut
    // them to its limits, and the two huge rows would lose their point.
    const TraktReconciliationPageModel p = traktPage(page, total, {}, {});
    QCOMPARE(rangeText(p), text);
    QCOMPARE(p.hasNext(), hasNext);
    QCOMPARE(lastPage(p), last);
}

void TraktRulesTest::details_data()
{
    QTest::addColumn<TraktReconciliationLocalModel>("local");
    QTest::addColumn<TraktReconciliationCandidateModel>("candidate");
    QTest::addColumn<QString>("localText");
    QTest::addColumn<QString>("candidateText");

    TraktReconciliationLocalModel movie;
    movie.contentType = QStringLiteral("movie");
    movie.releaseYear = 2019;
    movie.origin = QStringLiteral("history");
    TraktReconciliationCandidateModel movieMatch;
    movieMatch.contentType = QStringLiteral("movie");
    movieMatch.releaseYear = 2019;
    movieMatch.tmdbId = 496243;
    movieMatch.imdbId = QStringLiteral("tt6751668");
    QTest::newRow("movie") << movie << movieMatch << "Filme - 2019 - Origem history"
                           << "Filme - 2019 - TMDb 496243 - IMDb tt6751668";

    // The origin is left unset, yet the local text still ends in "Origem ", whereas the unset year
    // leaves neither a label nor a separator.
    TraktReconciliationLocalModel episode;
    episode.contentType = QStringLiteral("series");
    episode.seasonNumber = 2;
    episode.episodeNumber = 5;
    episode.watchedAt = QStringLiteral("2026-03-14 21:40");
    TraktReconciliationCandidateModel episodeMatch;
    episodeMatch.contentType = QStringLiteral("series");
    // An empty IMDb id is dropped together with its label, so the candidate's text is the bare
    // kind.
    episodeMatch.imdbId = QString();
    QTest::newRow("episode, empty origin and IMDb id")
        << episode << episodeMatch << "Episodio - T2 E5 - Assistido em 2026-03-14 21:40 - Origem " << "Episodio";

    // A season number alone is not shown: "T2" needs the episode number beside it. The default
    // candidate also shows that a content type other than "series" reads as "Filme".
    TraktReconciliationLocalModel halfNumbered;
    halfNumbered.contentType = QStringLiteral("series");
    halfNumbered.seasonNumber = 2;
    halfNumbered.origin = QStringLiteral("player");
    QTest::newRow("season without episode") << halfNumbered << TraktReconciliationCandidateModel{}
                                            << "Episodio - Origem player" << "Filme";
}

void TraktRulesTest::details()
{
    QFETCH(TraktReconciliationLocalModel, local);
    QFETCH(TraktReconciliationCandidateModel, candidate);
    QFETCH(QString, localText);
    QFETCH(QString, candidateText);
    QCOMPARE(localDetails(local), localText);
    QCOMPARE(candidateDetails(candidate), candidateText);
}

// Runs under a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this .cpp, and its meta-object code must see that definition.
QTEST_GUILESS_MAIN(TraktRulesTest)
#include "tst_trakt_rules.moc"
