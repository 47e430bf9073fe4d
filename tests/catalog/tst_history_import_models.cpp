/*
 * Checks how three models are read from the server's JSON: a watch history entry, the grouped
 * favorites and an import job. Each test function holds one base document that parses, and its
 * data function lists small changes to that document. A row names the key to change, the JSON to
 * put there and the field to read afterwards with the value it must have; a fail row says that the
 * change must make parsing fail. The field tables turn each field name into a reader that returns
 * a comparable value, so a name used in a row must exist in the table of that model. In the rows,
 * "-" as the new JSON takes the key away, and an empty key leaves the base document as it is.
 */
#include "JsonTable.h"

#include "core/AppConfig.h"
#include "model/catalog/FavoriteGroupsModel.h"
#include "model/catalog/HistoryEntryModel.h"
#include "model/import/ImportJobModel.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// The position 90 is what the first history row expects to read back. The object also holds
// source_id, which one row removes to show that an entry cannot do without it.
const QByteArray progressJson =
    R"({"id": 1, "account_id": 2, "profile_id": 3, "item_id": 4, "source_id": 5, "position_seconds": 90})";

// displayTitle is worked out from the other source fields, so its rows replace the whole source
// object instead of one key.
Fields<HistoryEntryModel> historyFields()
{
    return {
        {"progress.position", [](const HistoryEntryModel &m) { return I(m.progress.positionSeconds); }},
        {"item.id", [](const HistoryEntryModel &m) { return I(m.item.id); }},
        {"rawTitle", [](const HistoryEntryModel &m) { return S(m.source.rawTitle); }},
        {"season", [](const HistoryEntryModel &m) { return opt(m.source.seasonNumber); }},
        {"episode", [](const HistoryEntryModel &m) { return opt(m.source.episodeNumber); }},
        {"episodeTitle", [](const HistoryEntryModel &m) { return opt(m.source.episodeTitle); }},
        {"displayTitle", [](const HistoryEntryModel &m) { return S(m.source.displayTitle()); }},
    };
}

Fields<FavoriteGroupsModel> favoriteFields()
{
    return {
        {"movies", [](const FavoriteGroupsModel &m) { return I(m.movies.size()); }},
        {"series", [](const FavoriteGroupsModel &m) { return I(m.series.size()); }},
        {"tv", [](const FavoriteGroupsModel &m) { return I(m.tv.size()); }},
        {"movies.ids",
         [](const FavoriteGroupsModel &m) {
             // The ids go into a list in the order of the model, repeats included, so a row can
             // tell a kept order from a sorted or deduplicated one, which a size alone would not
             // show.
             QList<qint64> ids;
             for (const auto &i : m.movies)
                 ids.append(i.id);
             return QVariant::fromValue(ids);
         }},
    };
}

// Stored fields and the answers derived from them, such as isFinished from the status, sit in one
// table, so a row can change one key and check what follows from it.
Fields<ImportJobModel> jobFields()
{
    return {
        {"id", [](const ImportJobModel &m) { return I(m.id); }},
        {"originContext", [](const ImportJobModel &m) { return S(m.originContext); }},
        {"status", [](const ImportJobModel &m) { return S(m.status); }},
        {"sourceUrl", [](const ImportJobModel &m) { return opt(m.sourceUrl); }},
        {"importedCount", [](const ImportJobModel &m) { return I(m.importedCount); }},
        {"movieCount", [](const ImportJobModel &m) { return I(m.movieCount); }},
        {"seriesCount", [](const ImportJobModel &m) { return I(m.seriesCount); }},
        {"liveCount", [](const ImportJobModel &m) { return I(m.liveCount); }},
        {"newMovieCount", [](const ImportJobModel &m) { return I(m.newMovieCount); }},
        {"newSeriesCount", [](const ImportJobModel &m) { return I(m.newSeriesCount); }},
        {"newLiveCount", [](const ImportJobModel &m) { return I(m.newLiveCount); }},
        {"estimatedItems", [](const ImportJobModel &m) { return I(m.estimatedItems); }},
        {"queuePosition", [](const ImportJobModel &m) { return opt(m.queuePosition); }},
        {"progressMessage", [](const ImportJobModel &m) { return opt(m.progressMessage); }},
        {"finishedAt", [](const ImportJobModel &m) { return opt(m.finishedAt); }},
        {"updatedAt", [](const ImportJobModel &m) { return opt(m.updatedAt); }},
        {"recoverable", [](const ImportJobModel &m) { return B(m.recoverable); }},
        {"allowed", [](const ImportJobModel &m) { return B(m.manualReimportAllowed); }},
        {"intervalDays", [](const ImportJobModel &m) { return I(m.intervalDays); }},
        {"nextAllowedAt", [](const ImportJobModel &m) { return opt(m.nextAllowedAt); }},
        {"isFinished", [](const ImportJobModel &m) { return B(m.isFinished()); }},
        {"isFailed", [](const ImportJobModel &m) { return B(m.isFailed()); }},
        {"isManualReimport", [](const ImportJobModel &m) { return B(m.isManualReimport()); }},
        {"isOnboarding", [](const ImportJobModel &m) { return B(m.isOnboarding()); }},
    };
}

} // namespace

class HistoryImportModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs this once before the first test function, so the configuration with a fixed
        // backend is already current when the models are parsed.
        AppConfig config = AppConfig::builtIn();
        config.backendBaseUrl = QStringLiteral("http://backend.test:8080");
        AppConfig::setCurrent(config);
    }

    void history_data();
    void history();
    void favorites_data();
    void favorites();
    void importJob_data();
    void importJob();
};

void HistoryImportModelsTest::history_data()
{
    // The columns have to exist before the first row is added, since Qt Test matches the values of
    // a row to them.
    addMutationColumns();
    row("progress", "", "", "progress.position", I(90));
    row("item", "", "", "item.id", I(4));
    failRow("progress missing", "progress", "-");
    failRow("progress not an object", "progress", "[]");
    failRow("progress without source id", "progress.source_id", "-");
    failRow("item missing", "item", "-");
    failRow("item null", "item", "null");
    // A missing source and a null one are both accepted and leave the source fields empty, unlike
    // progress and item, whose absence fails the entry. A source of another type still fails.
    row("source absent: empty raw title", "source", "-", "rawTitle", S(""));
    row("source null: no season", "source", "null", "season", none);
    failRow("source not an object", "source", "\"S01E01\"");
    row("raw title", "source.raw_title", "\"Duna 4K\"", "rawTitle", S("Duna 4K"));
    failRow("raw title wrong type", "source.raw_title", "1");
    failRow("season as text", "source.season_number", "\"1\"");
    // The fraction is cut off, not rounded: 2.6 gives 2, where rounding would give 3. Text is
    // refused even when it holds a number, as the row before shows.
    row("season truncated", "source.season_number", "2.6", "season", I(2));
    row("episode", "source.episode_number", "7", "episode", I(7));
    row("episode title", "source.episode_title", "\"Piloto\"", "episodeTitle", S("Piloto"));
    failRow("source id as text", "source.id", "\"3\"");
    failRow("source group title wrong type", "source.group_title", "1");
    failRow("source logo wrong type", "source.logo_url", "{}");
    // The three keys are checked for their type on parsing. This row gives them good values and
    // reads the raw title, which is empty because the replaced source has none.
    row("source checked keys accepted", "source", R"({"id": 3, "group_title": "G", "logo_url": "/l.png"})",
        "rawTitle", S(""));

    // How a row names what was watched.
    row("title of a movie", "source", R"({"raw_title": "Duna"})", "displayTitle", S("Duna"));
    // The numbered form needs both season and episode. With one of them missing the title is the
    // raw title alone, as for a movie.
    row("season without episode", "source", R"({"raw_title": "Serie", "season_number": 1})", "displayTitle",
        S("Serie"));
    row("episode without season", "source", R"({"raw_title": "Serie", "episode_number": 1})", "displayTitle",
        S("Serie"));
    // Season 1 and episode 5 are padded to two digits, giving T01:E05, and the episode's own title
    // wins over the raw title.
    row("episode with title", "source",
        R"({"raw_title": "Serie S01E05", "season_number": 1, "episode_number": 5, "episode_title": "Fim"})",
        "displayTitle", S("T01:E05 - Fim"));
    // The title is two blanks. It counts as missing, so the raw title takes its place after the
    // numbers, though the text is not null.
    row("blank episode title uses raw title", "source",
        R"({"raw_title": "Serie S02E10", "season_number": 2, "episode_number": 10, "episode_title": "  "})",
        "displayTitle", S("T02:E10 - Serie S02E10"));
    row("no episode title uses raw title", "source",
        R"({"raw_title": "Serie", "season_number": 3, "episode_number": 4})", "displayTitle",
        S("T03:E04 - Serie"));
    // Two digits are the least width, not a limit: episode 123 is written in full.
    row("three digits kept", "source",
        R"({"raw_title": "Novela", "season_number": 1, "episode_number": 123, "episode_title": "Cap"})",
        "displayTitle", S("T01:E123 - Cap"));
    // Season 0 is a real season and is not taken for a missing one. The blanks around a title that
    // has text are kept, which is why two blanks follow the dash in the expected value.
    row("season zero padded", "source",
        R"({"raw_title": "Extras", "season_number": 0, "episode_number": 1, "episode_title": " Bonus "})",
        "displayTitle", S("T00:E01 -  Bonus "));
}

void HistoryImportModelsTest::history()
{
    // The source starts as an empty object, so rows can set a key inside it, such as
    // source.season_number, and every other source field stays unset.
    checkMutation<HistoryEntryModel>(
        parseObject("{\"progress\": " + progressJson + R"(, "item": {"id": 4}, "source": {}})"),
        &HistoryEntryModel::fromJson, historyFields());
}

void HistoryImportModelsTest::favorites_data()
{
    addMutationColumns();
    row("all absent: movies", "", "", "movies", I(0));
    row("all absent: series", "", "", "series", I(0));
    row("all absent: tv", "", "", "tv", I(0));
    // The repeated 9 is meant: the list must come back as 9, 3, 9, neither sorted nor stripped of
    // duplicates.
    row("movies in server order", "movies", R"([{"id": 9}, {"id": 3}, {"id": 9}])", "movies.ids",
        QVariant::fromValue(QList<qint64>{9, 3, 9}));
    row("series", "series", R"([{"id": 1}])", "series", I(1));
    row("tv", "tv", R"([{"id": 1}, {"id": 2}])", "tv", I(2));
    row("tv null", "tv", "null", "tv", I(0));
    failRow("movies not a list", "movies", "{}");
    failRow("series element not an object", "series", "[1]");
    // The second element has no id. The good first element does not save the list, and the failure
    // reaches the whole answer rather than dropping one item.
    failRow("bad item fails the whole answer", "tv", R"([{"id": 1}, {"title": "x"}])");
}

void HistoryImportModelsTest::favorites()
{
    // An empty object is a valid answer, so each row adds the one list it is about and the other
    // groups stay at size 0.
    checkMutation<FavoriteGroupsModel>(QJsonObject(), &FavoriteGroupsModel::fromJson, favoriteFields());
}

void HistoryImportModelsTest::importJob_data()
{
    addMutationColumns();
    row("id", "", "", "id", I(12));
    failRow("id missing", "id", "-");
    failRow("id as text", "id", "\"12\"");
    failRow("account id missing", "account_id", "-");
    failRow("account id as text", "account_id", "\"1\"");
    // The default is the same text that marks a manual reimport, so a job without an origin also
    // answers true to isManualReimport in the next row.
    row("origin default", "", "", "originContext", S("manual_reimport"));
    row("without origin counts as manual", "", "", "isManualReimport", B(true));
    row("origin given", "origin_context", "\"onboarding_initial\"", "originContext", S("onboarding_initial"));
    row("onboarding origin is not manual", "origin_context", "\"onboarding_initial\"", "isManualReimport",
        B(false));
    // "manual_recovery" belongs to neither kind: this row shows it is no manual reimport, and a
    // later one shows it is no onboarding either. A test on the "manual" prefix would get this
    // wrong.
    row("manual recovery is not manual reimport", "origin_context", "\"manual_recovery\"", "isManualReimport",
        B(false));
    failRow("origin wrong type", "origin_context", "1");
    row("initial is onboarding", "origin_context", "\"onboarding_initial\"", "isOnboarding", B(true));
    row("recovery is onboarding", "origin_context", "\"onboarding_recovery\"", "isOnboarding", B(true));
    row("auto recovery is onboarding", "origin_context", "\"onboarding_auto_recovery\"", "isOnboarding",
        B(true));
    row("manual is not onboarding", "origin_context", "\"manual_reimport\"", "isOnboarding", B(false));
    row("manual recovery is not onboarding", "origin_context", "\"manual_recovery\"", "isOnboarding",
        B(false));

    row("status default", "", "", "status", S(""));
    row("no status is running", "", "", "isFinished", B(false));
    row("finished", "status", "\"finished\"", "isFinished", B(true));
    // Status texts are compared with their case, so "FINISHED" leaves the job unfinished. The same
    // holds for "Failed" below.
    row("finished in capitals is not finished", "status", "\"FINISHED\"", "isFinished", B(false));
    row("failed", "status", "\"failed\"", "isFailed", B(true));
    row("Failed is not failed", "status", "\"Failed\"", "isFailed", B(false));
    row("importing is not failed", "status", "\"importing\"", "isFailed", B(false));
    failRow("status wrong type", "status", "3");

    row("source url", "source_url", "\"http://list.example/get.php\"", "sourceUrl",
        S("http://list.example/get.php"));
    row("no source url", "", "", "sourceUrl", none);
    // Counts follow the rule for seasons: 12.9 is cut to 12, and a number sent as text fails the
    // job.
    row("imported count truncated", "imported_count", "12.9", "importedCount", I(12));
    failRow("imported count as text", "imported_count", "\"12\"");
    row("movie count", "movie_count", "5", "movieCount", I(5));
    row("series count", "series_count", "6", "seriesCount", I(6));
    row("live count", "live_count", "7", "liveCount", I(7));
    row("new movie count", "new_movie_count", "1", "newMovieCount", I(1));
    row("new series count", "new_series_count", "2", "newSeriesCount", I(2));
    row("new live count", "new_live_count", "3", "newLiveCount", I(3));
    row("counts default to 0", "", "", "liveCount", I(0));
    row("estimated items", "estimated_items", "1000", "estimatedItems", I(1000));
    // Zero must stay apart from no position, so the field is optional and the two rows after it
    // expect none for an absent or null key.
    row("queue position 0 is a position", "queue_position", "0", "queuePosition", I(0));
    row("queue position absent is none", "", "", "queuePosition", none);
    row("queue position null is none", "queue_position", "null", "queuePosition", none);
    row("progress message", "progress_message", "\"Lendo lista\"", "progressMessage", S("Lendo lista"));
    // Times stay the text the server sent, with a blank or a "T" in the middle; parsing the job
    // does not bring them to one form.
    row("finished at", "finished_at", "\"2024-01-01 10:00:00\"", "finishedAt", S("2024-01-01 10:00:00"));
    row("updated at", "updated_at", "\"2024-01-01T10:00:00\"", "updatedAt", S("2024-01-01T10:00:00"));
    failRow("updated at wrong type", "updated_at", "1");
    row("recoverable", "recoverable", "true", "recoverable", B(true));
    // Only the JSON value true counts here. Another type gives false and does not fail the job.
    row("recoverable 1 is false", "recoverable", "1", "recoverable", B(false));

    // Without the manual_reimport object a reimport is allowed, with an interval of 7 days and no
    // next time. A null object reads as allowed too, but one of another type fails.
    row("no rules: allowed", "", "", "allowed", B(true));
    row("no rules: interval 7", "", "", "intervalDays", I(7));
    row("no rules: no next time", "", "", "nextAllowedAt", none);
    row("rules null", "manual_reimport", "null", "allowed", B(true));
    failRow("rules not an object", "manual_reimport", "true");
    row("allowed null is true", "manual_reimport.allowed", "null", "allowed", B(true));
    row("allowed false", "manual_reimport.allowed", "false", "allowed", B(false));
    row("allowed true", "manual_reimport.allowed", "true", "allowed", B(true));
    // The opposite leaning of recoverable: of the values tried here only false forbids, so null
    // and even 0 leave the reimport allowed.
    row("allowed other value is true", "manual_reimport.allowed", "0", "allowed", B(true));
    row("interval", "manual_reimport.interval_days", "30", "intervalDays", I(30));
    failRow("interval as text", "manual_reimport.interval_days", "\"30\"");
    row("next allowed", "manual_reimport.next_allowed_at", "\"2024-02-01 00:00:00\"", "nextAllowedAt",
        S("2024-02-01 00:00:00"));
    failRow("next allowed wrong type", "manual_reimport.next_allowed_at", "1");
    // The model's table has no field for this key, so the row reads another one to show that
    // parsing went through. The row after it shows that the type is still checked.
    row("remaining seconds number", "manual_reimport.remaining_seconds", "3600", "allowed", B(true));
    failRow("remaining seconds as text", "manual_reimport.remaining_seconds", "\"3600\"");

    // Keys that are read only for their type.
    for (const char *key :
         {"job_type", "file_path", "error_message", "started_at", "created_at", "failure_kind"}) {
        // The id 12 from the base document serves as the sign that the job was parsed. Each key
        // gives three rows: text and null pass, a number fails.
        row(qPrintable(QStringLiteral("%1 text accepted").arg(QLatin1String(key))), QString::fromLatin1(key),
            "\"x\"", "id", I(12));
        row(qPrintable(QStringLiteral("%1 null accepted").arg(QLatin1String(key))), QString::fromLatin1(key),
            "null", "id", I(12));
        failRow(qPrintable(QStringLiteral("%1 number fails").arg(QLatin1String(key))),
                QString::fromLatin1(key), "1");
    }
    // The same check turned round for numeric keys: 5 passes and "5" as text fails.
    for (const char *key : {"limit_rows", "read_count", "total_lines"}) {
        row(qPrintable(QStringLiteral("%1 number accepted").arg(QLatin1String(key))),
            QString::fromLatin1(key), "5", "id", I(12));
        failRow(qPrintable(QStringLiteral("%1 text fails").arg(QLatin1String(key))), QString::fromLatin1(key),
                "\"5\"");
    }
    // These two keys are not checked for type at all, so text or a list in them must not cost the
    // user the job.
    row("can retry of any type", "can_retry", "\"yes\"", "id", I(12));
    row("onboarding recoverable of any type", "onboarding_recoverable", "[1]", "id", I(12));
}

void HistoryImportModelsTest::importJob()
{
    // Holds just the two keys a job cannot do without, so each default in the table comes from a
    // key that is truly absent.
    checkMutation<ImportJobModel>(parseObject(R"({"id": 12, "account_id": 1})"), &ImportJobModel::fromJson,
                                  jobFields());
}

// The tests need an event loop and no window, so the GUI-less main is enough. The moc include
// below is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(HistoryImportModelsTest)
#include "tst_history_import_models.moc"
