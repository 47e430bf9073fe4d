// import_service_v1.php: the playlist import as a background job that moves
// through its statuses over a few seconds (and at least one status per
// status call), then hands the account its catalog.
//
// Test hosts (".invalid" never resolves, so no real list is ever meant):
// - "<anything>vazia<anything>.invalid": the job fails while importing (an empty list);
// - "uma-vez.invalid": fails while downloading the first time the account
//   imports that address, succeeds afterwards (for resume flows);
// - any other "*.invalid" host: fails while downloading, every time.

#include "auth/SeedAccounts.h"
#include "catalog/CatalogEndpoints.h"
#include "catalog/CatalogStore.h"
#include "catalog/SampleCatalog.h"
#include "core/AccountStore.h"
#include "core/Database.h"
#include "core/Router.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QUrl>

// Log lines for the start, failure and finish of import jobs go to this category.
Q_LOGGING_CATEGORY(lcImport, "telvora.standin.import")

namespace telvora::standin::catalog {

namespace {

const QString file = QStringLiteral("import_service_v1.php");

// Statuses in their order; a job spends stageMs in each before the next.
const QStringList stages = {QStringLiteral("pending"), QStringLiteral("checking_link"),
                            QStringLiteral("downloading"), QStringLiteral("importing"),
                            QStringLiteral("finished")};
// Index of "finished" in stages and the upper limit for a job's stage, so the two must change
// together. "failed" has no index: a failed job keeps the number of the stage it failed in.
constexpr int finishedStage = 4;
// With four steps to go, a job that nobody polls counts as finished 4 * 1500 = 6000 ms after its
// creation. No timer runs: the row changes when a request next calls advance().
constexpr qint64 stageMs = 1500;
// Used by the check itself, by the JSON sent to the client and by the refusal text, so one change
// here keeps them in step.
constexpr int reimportIntervalDays = 7;

// The accepted values of origin_context. The first three share the prefix that
// isOnboardingOrigin() tests, so a new onboarding origin needs that prefix too.
const QStringList origins = {QStringLiteral("onboarding_initial"), QStringLiteral("onboarding_recovery"),
                             QStringLiteral("onboarding_auto_recovery"), QStringLiteral("manual_reimport"),
                             QStringLiteral("manual_recovery")};

bool isOnboardingOrigin(const QString &origin)
{
    return origin.startsWith(QLatin1String("onboarding_"));
}

// Job ages are kept in milliseconds because a stage lasts 1.5 s; finished_at is kept in whole
// seconds, so the two must not be mixed.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The outcome planned for a job. stage is an index into stages, and a default-made value means
// success.
struct Failure {
    int stage = -1; // -1: the job succeeds
    QString kind;
    QString message;
};

// Decides a job's outcome once, from the host of its link. It must run before the job's own row is
// inserted, because the "uma-vez" case counts the rows already there.
Failure failureFor(Database &db, qint64 accountId, const QString &url)
{
    const QString host = QUrl(url).host().toLower();
    if (!host.endsWith(QLatin1String(".invalid")))
        return {};
    // Tested before "uma-vez", so a host holding both words fails while importing, every time.
    if (host.contains(QLatin1String("vazia")))
        return {3, QStringLiteral("empty"),
                QStringLiteral("A lista nao tem nenhum filme, serie ou canal reconhecivel.")};
    const Failure download{2, QStringLiteral("download"),
                           QStringLiteral("Nao foi possivel baixar a lista. Verifique o link e "
                                          "tente novamente.")};
    if (host.startsWith(QLatin1String("uma-vez"))) {
        // Earlier jobs count whatever their status, and the whole address must match: another path
        // on the same host starts again at zero. The first import finds 0 rows and fails; the
        // second finds 1 and succeeds.
        const qint64 earlier =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM import_jobs WHERE account_id = ? AND "
                                     "source_url = ?"),
                      {accountId, url})
                .toLongLong();
        return earlier == 0 ? download : Failure{};
    }
    return download;
}

// One import_jobs row in memory. advance() works on a copy, writes it back and returns it, so
// callers must go on with the returned job and not with the one they passed in.
struct Job {
    qint64 id = 0;
    qint64 accountId = 0;
    QString origin;
    QString status;
    int stage = 0;
    QString sourceUrl;
    // Copied from Failure::stage when the job is created; advance() compares it with the stage
    // reached, and a negative value switches that test off.
    int failStage = -1;
    QString failureKind;
    QString errorMessage;
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
    // A QVariant and not a number, so that a job without an end keeps SQL NULL when it is read and
    // written back.
    QVariant finishedAt;
    int movieCount = 0, seriesCount = 0, liveCount = 0;
    int newMovieCount = 0, newSeriesCount = 0, newLiveCount = 0;
};

// readJob() reads these columns by position. A column added or moved here needs the same change
// there.
const QString jobColumns = QStringLiteral(
    "id, account_id, origin_context, status, stage, source_url, fail_stage, failure_kind, "
    "error_message, created_ms, updated_ms, finished_at, movie_count, series_count, "
    "live_count, "
    "new_movie_count, new_series_count, new_live_count");

// The indexes follow jobColumns. A NULL failure_kind or error_message becomes an empty string.
Job readJob(const QSqlQuery &q)
{
    Job j;
    j.id = q.value(0).toLongLong();
    j.accountId = q.value(1).toLongLong();
    j.origin = q.value(2).toString();
    j.status = q.value(3).toString();
    j.stage = q.value(4).toInt();
    j.sourceUrl = q.value(5).toString();
    j.failStage = q.value(6).toInt();
    j.failureKind = q.value(7).toString();
    j.errorMessage = q.value(8).toString();
    j.createdMs = q.value(9).toLongLong();
    j.updatedMs = q.value(10).toLongLong();
    j.finishedAt = q.value(11);
    j.movieCount = q.value(12).toInt();
    j.seriesCount = q.value(13).toInt();
    j.liveCount = q.value(14).toInt();
    j.newMovieCount = q.value(15).toInt();
    j.newSeriesCount = q.value(16).toInt();
    j.newLiveCount = q.value(17).toInt();
    return j;
}

// Returns the newest matching job, since ids only grow, or nullopt when none matches. The where
// text goes into the SQL as it stands, so it must be a fixed fragment, with the values passed
// through bindings.
std::optional<Job> jobWhere(Database &db, const QString &where, const QVariantList &bindings)
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT %1 FROM import_jobs WHERE %2 ORDER BY id DESC LIMIT 1").arg(jobColumns, where),
        bindings);
    if (!q.next())
        return std::nullopt;
    return readJob(q);
}

// Any status but the two final ones counts as running, so a stage added to the list is covered
// without a change here.
bool isRunning(const Job &j)
{
    return j.status != QLatin1String("finished") && j.status != QLatin1String("failed");
}

// Moves a running job to the stage its age gives, or one stage further when
// a status call asks (so that quick polling finishes quickly too). The last
// stage hands the account its catalog.
Job advance(Database &db, Job job, bool statusCall)
{
    // Final statuses never change again. That also keeps one job from seeding the catalog or
    // setting its finish time twice.
    if (!isRunning(job))
        return job;
    const qint64 now = nowMs();
    // The larger value wins, so a job never moves back. A job stored at stage 0 and created 3200
    // ms ago gets 3200 / 1500 = 2; a status call on a job stored at 2 at that same age gives
    // max(2, 3) = 3.
    int stage = std::max<int>(job.stage, int((now - job.createdMs) / stageMs));
    if (statusCall)
        stage = std::max(stage, job.stage + 1);
    // Age has no limit of its own: after an hour it gives 3600000 / 1500 = 2400, which would be
    // far outside stages.
    stage = std::min(stage, finishedStage);
    if (stage == job.stage)
        return job;

    // The catalog, the account's ready mark and the job row belong together, so they are written
    // in one transaction.
    Database::Transaction tx(db);
    // The test is "at or past", because a job can jump over stages between two calls. With
    // failStage 2 and an age of 10 s the stage comes out as 4, yet the job is stored as failed at
    // stage 2 and no catalog is seeded.
    if (job.failStage >= 0 && stage >= job.failStage) {
        job.stage = job.failStage;
        job.status = QStringLiteral("failed");
        job.finishedAt = nowSecs();
        qCInfo(lcImport) << "import job" << job.id << "failed:" << job.failureKind;
    } else {
        job.stage = stage;
        job.status = stages.at(stage);
        if (stage == finishedStage) {
            // Must be asked before the seeding below; afterwards the account has a catalog and no
            // import would look like the first.
            const bool first = !hasCatalog(db, job.accountId);
            seedAccountCatalog(db, job.accountId);
            AccountStore(db).markCatalogReady(job.accountId);
            job.finishedAt = nowSecs();
            job.movieCount = sample::movieCount;
            job.seriesCount = sample::seriesCount;
            job.liveCount = sample::liveCount;
            // The new_* counts hold what this import added: the full sample the first time, zero
            // when the account already had a catalog.
            job.newMovieCount = first ? sample::movieCount : 0;
            job.newSeriesCount = first ? sample::seriesCount : 0;
            job.newLiveCount = first ? sample::liveCount : 0;
            qCInfo(lcImport) << "import job" << job.id << "finished";
        }
    }
    job.updatedMs = now;
    // Only the columns that advance() can change are written. The link, the origin and the planned
    // failure stay as they were at creation.
    db.exec(QStringLiteral("UPDATE import_jobs SET status = ?, stage = ?, updated_ms = ?, "
                           "finished_at = ?, movie_count = ?, series_count = ?, live_count = ?, "
                           "new_movie_count = ?, new_series_count = ?, new_live_count = ? WHERE id = ?"),
            {job.status, job.stage, job.updatedMs, job.finishedAt, job.movieCount, job.seriesCount,
             job.liveCount, job.newMovieCount, job.newSeriesCount, job.newLiveCount, job.id});
    tx.commit();
    return job;
}

// The account's manual re-import rule: once every reimportIntervalDays.
QJsonObject manualReimport(Database &db, qint64 accountId)
{
    // Only finished jobs of this one origin count, so a failed re-import does not use up the
    // interval. MAX over no rows gives NULL, which leaves the defaults below in place.
    const QVariant last = db.scalar(
        QStringLiteral("SELECT MAX(finished_at) FROM import_jobs WHERE account_id = ? AND "
                       "origin_context = 'manual_reimport' AND status = 'finished'"),
        {accountId});
    QJsonObject o{{QStringLiteral("allowed"), true},
                  {QStringLiteral("interval_days"), reimportIntervalDays},
                  {QStringLiteral("next_allowed_at"), QJsonValue(QJsonValue::Null)},
                  {QStringLiteral("remaining_seconds"), QJsonValue(QJsonValue::Null)}};
    if (!last.isNull()) {
        // finished_at is in seconds. A re-import finished at 1000000 allows the next one at
        // 1000000 + 7 * 86400 = 1604800; at that very second remaining is 0 and it is allowed
        // again.
        const qint64 next = last.toLongLong() + qint64(reimportIntervalDays) * 86400;
        const qint64 remaining = next - nowSecs();
        if (remaining > 0) {
            o.insert(QStringLiteral("allowed"), false);
            o.insert(QStringLiteral("next_allowed_at"), isoTime(next));
            o.insert(QStringLiteral("remaining_seconds"), remaining);
        }
    }
    return o;
}

// Builds the client's view of a job. Much of it is worked out from stage and status and not
// stored, so the job passed in should already have gone through advance().
QJsonObject jobJson(Database &db, const Job &j)
{
    const int estimated = sampleEntryCount();
    const bool running = isRunning(j);
    const bool finished = j.status == QLatin1String("finished");
    const bool failed = j.status == QLatin1String("failed");
    QJsonValue progressMessage;
    // A failed job keeps the stage it failed in, so this switch would give it the text of a step
    // in progress; the check after it clears that.
    switch (j.stage) {
    case 0: progressMessage = QStringLiteral("Aguardando na fila de importacao."); break;
    case 1: progressMessage = QStringLiteral("Verificando o link da lista."); break;
    case 2: progressMessage = QStringLiteral("Baixando a lista."); break;
    case 3: progressMessage = QStringLiteral("Importando filmes, series e canais."); break;
    default: progressMessage = QStringLiteral("Importacao concluida."); break;
    }
    if (failed)
        progressMessage = QJsonValue(QJsonValue::Null);
    // With 100 sample entries a job shows 50 while importing, 100 once finished and 0 in every
    // other state, a failure at stage 3 included.
    const int imported = finished ? estimated : (j.stage == 3 && !failed ? estimated / 2 : 0);
    // Progress figures follow the stage: the estimate appears from stage 2, the line counts from
    // stage 3. With 100 entries total_lines is 100 * 2 + 1 = 201, as in a playlist with one header
    // line and two lines for each entry.
    QJsonObject o{
        {QStringLiteral("id"), j.id},
        {QStringLiteral("account_id"), j.accountId},
        {QStringLiteral("job_type"), QStringLiteral("m3u_url")},
        {QStringLiteral("origin_context"), j.origin},
        {QStringLiteral("status"), j.status},
        {QStringLiteral("source_url"), j.sourceUrl},
        {QStringLiteral("file_path"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("imported_count"), imported},
        {QStringLiteral("movie_count"), j.movieCount},
        {QStringLiteral("series_count"), j.seriesCount},
        {QStringLiteral("live_count"), j.liveCount},
        {QStringLiteral("new_movie_count"), j.newMovieCount},
        {QStringLiteral("new_series_count"), j.newSeriesCount},
        {QStringLiteral("new_live_count"), j.newLiveCount},
        {QStringLiteral("estimated_items"), j.stage >= 2 ? estimated : 0},
        {QStringLiteral("queue_position"),
         j.stage == 0 && running ? QJsonValue(0) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("progress_message"), progressMessage},
        {QStringLiteral("error_message"), failed ? QJsonValue(j.errorMessage) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("failure_kind"), failed ? QJsonValue(j.failureKind) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("limit_rows"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("read_count"), j.stage >= 3 ? QJsonValue(imported) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("total_lines"),
         j.stage >= 3 ? QJsonValue(estimated * 2 + 1) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("created_at"), isoTime(j.createdMs / 1000)},
        {QStringLiteral("started_at"),
         j.stage >= 1 ? QJsonValue(isoTime(j.createdMs / 1000 + 1)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("updated_at"), isoTime(j.updatedMs / 1000)},
        {QStringLiteral("finished_at"), timeOrNull(j.finishedAt, true)},
        {QStringLiteral("recoverable"), failed},
        {QStringLiteral("can_retry"), failed},
        {QStringLiteral("onboarding_recoverable"), failed && isOnboardingOrigin(j.origin)},
        {QStringLiteral("manual_reimport"), manualReimport(db, j.accountId)},
    };
    return o;
}

// Compares the trimmed value exactly, upper and lower case included, and answers 400 for anything
// outside origins.
QString requireOrigin(const Request &req)
{
    const QString origin = req.requireString(QStringLiteral("origin_context")).trimmed();
    if (!origins.contains(origin))
        throw RequestError(400, QStringLiteral("Origem da importacao invalida."));
    return origin;
}

// Inserts a pending job with its outcome already fixed: fail_stage and the error text are stored
// now, but jobJson() shows them only once the status is "failed". Callers must first make sure
// that no job of the account is running.
qint64 createJob(Database &db, qint64 accountId, const QString &origin, const QString &url)
{
    const Failure failure = failureFor(db, accountId, url);
    const qint64 now = nowMs();
    QSqlQuery q = db.exec(
        QStringLiteral("INSERT INTO import_jobs (account_id, origin_context, status, stage, "
                       "source_url, fail_stage, failure_kind, error_message, created_ms, "
                       "updated_ms) VALUES (?, ?, 'pending', 0, ?, ?, ?, ?, ?, ?)"),
        {accountId, origin, url, failure.stage, failure.kind, failure.message, now, now});
    const qint64 id = q.lastInsertId().toLongLong();
    qCInfo(lcImport) << "import job" << id << "scheduled for account" << accountId << "from" << origin;
    return id;
}

// Looks at the newest job only. That is enough because both callers of createJob() add a job only
// when the newest one has ended.
void refuseWhileRunning(Database &db, qint64 accountId)
{
    if (auto last = jobWhere(db, QStringLiteral("account_id = ?"), {accountId})) {
        // The job is first brought up to its age, so one that was never polled stops blocking
        // after 6 s. Passing false keeps this check from pushing it a stage further.
        if (isRunning(advance(db, *last, false)))
            throw RequestError(400, QStringLiteral("Ja existe uma importacao em andamento."));
    }
}

Reply schedule(Request &req)
{
    const Caller caller = req.requireCaller();
    const QString url = req.requireString(QStringLiteral("url")).trimmed();
    const QString origin = requireOrigin(req);
    // Strict parsing rejects malformed links that the tolerant mode would repair. The host check
    // is needed as well, since a link can be valid without having a host.
    const QUrl parsed(url, QUrl::StrictMode);
    if (url.size() > 2048 || !parsed.isValid() || parsed.host().isEmpty()
        || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
        throw RequestError(400, QStringLiteral("Informe um link de lista valido (http ou https)."));
    // Must come before the interval check: it may finish a manual re-import whose time had run
    // out, and that finish then counts for the interval.
    refuseWhileRunning(req.db(), caller.accountId);
    // The interval binds this origin alone; the other four can import again as soon as nothing is
    // running.
    if (origin == QLatin1String("manual_reimport")
        && !manualReimport(req.db(), caller.accountId).value(QStringLiteral("allowed")).toBool())
        throw RequestError(400,
                           QStringLiteral("A reimportacao manual fica disponivel uma vez a "
                                          "cada %1 dias.")
                               .arg(reimportIntervalDays));
    const qint64 id = createJob(req.db(), caller.accountId, origin, url);
    return Reply::success(
        {{QStringLiteral("job_id"), id}, {QStringLiteral("status"), QStringLiteral("pending")}},
        QStringLiteral("Importacao agendada."));
}

// Each poll moves the job on by at least one stage, so a pending job reaches its end in four calls
// or fewer, however quickly they come.
Reply status(Request &req)
{
    const Caller caller = req.requireCaller();
    const auto jobId = req.optionalInt(QStringLiteral("job_id"));
    // The account is part of both conditions, so the id of another account's job finds nothing and
    // gives a null job. Without job_id the newest job is taken.
    const auto job = jobId
        ? jobWhere(req.db(), QStringLiteral("account_id = ? AND id = ?"), {caller.accountId, *jobId})
        : jobWhere(req.db(), QStringLiteral("account_id = ?"), {caller.accountId});
    const QJsonObject rules = manualReimport(req.db(), caller.accountId);
    if (!job)
        return Reply::success({{QStringLiteral("job"), QJsonValue(QJsonValue::Null)},
                               {QStringLiteral("manual_reimport"), rules}});
    const Job current = advance(req.db(), *job, true);
    // The rule is read again and not taken from rules, because advance() may just have finished a
    // manual re-import and so started a new interval.
    return Reply::success({{QStringLiteral("job"), jobJson(req.db(), current)},
                           {QStringLiteral("manual_reimport"), manualReimport(req.db(), caller.accountId)}});
}

Reply recoverLast(Request &req)
{
    const Caller caller = req.requireCaller();
    const QString origin = requireOrigin(req);
    const auto last = jobWhere(req.db(), QStringLiteral("account_id = ?"), {caller.accountId});
    if (!last)
        throw RequestError(400, QStringLiteral("Nenhuma importacao anterior para retomar."));
    // Moved by age only, so that asking to resume does not itself speed up a running job.
    const Job current = advance(req.db(), *last, false);
    // A job still running is the one to follow; anything else runs again
    // from the same link.
    if (isRunning(current))
        return Reply::success(
            {{QStringLiteral("job_id"), current.id}, {QStringLiteral("status"), current.status}},
            QStringLiteral("Importacao em andamento."));
    // The new job takes the old link but the origin sent with this request. The earlier row now
    // counts in failureFor(), which is why a resumed "uma-vez" link succeeds.
    const qint64 id = createJob(req.db(), caller.accountId, origin, current.sourceUrl);
    return Reply::success(
        {{QStringLiteral("job_id"), id}, {QStringLiteral("status"), QStringLiteral("pending")}},
        QStringLiteral("Importacao retomada."));
}

Reply pendingOnboardingRecovery(Request &req)
{
    const Caller caller = req.requireCaller();
    const auto last = jobWhere(req.db(), QStringLiteral("account_id = ?"), {caller.accountId});
    // Only the newest job is looked at, so a later import with a manual origin hides an older
    // onboarding job.
    if (last && isOnboardingOrigin(last->origin)) {
        const Job current = advance(req.db(), *last, false);
        // A first import that failed, or that is still on its way, is the
        // interrupted one; a finished one needs nothing.
        if (current.status != QLatin1String("finished")) {
            QJsonObject job = jobJson(req.db(), current);
            // jobJson() sets this for failed jobs only; here a job still running must be offered
            // for recovery as well.
            job.insert(QStringLiteral("recoverable"), true);
            return Reply::success({{QStringLiteral("job"), job}});
        }
    }
    return Reply::success({{QStringLiteral("job"), QJsonValue(QJsonValue::Null)}});
}

} // namespace

// Gives a seeded account the finished job that its catalog implies, with counts taken from the
// stored items so that both agree.
void recordSeededImport(Database &db, qint64 accountId)
{
    auto count = [&](const char *type) {
        return db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM catalog_items WHERE account_id = ? AND "
                                   "content_type = ?"),
                    {accountId, QString::fromLatin1(type)})
            .toLongLong();
    };
    const qint64 movies = count("movie");
    const qint64 series = count("series");
    const qint64 live = count("live");
    // Forty days back in seconds, then in milliseconds for the *_ms columns; dividing by 1000
    // below gives back the exact second for finished_at.
    const qint64 finishedMs = (nowSecs() - 40 * 86400) * 1000;
    // fail_stage is left to its default of -1, and the new_* counts repeat the totals as for any
    // first import.
    db.exec(QStringLiteral("INSERT INTO import_jobs (account_id, origin_context, status, stage, "
                           "source_url, created_ms, updated_ms, finished_at, movie_count, "
                           "series_count, "
                           "live_count, new_movie_count, new_series_count, new_live_count) VALUES "
                           "(?, "
                           "'onboarding_initial', 'finished', 4, "
                           "'http://lista.exemplo.test/lista.m3u', "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {accountId, finishedMs - 8000, finishedMs, finishedMs / 1000, movies, series, live, movies,
             series, live});
}

// It brought the catalog in and then failed while importing, two hours ago;
// its link is no test host, so a resume runs and finishes.
void recordInterruptedImport(Database &db, qint64 accountId)
{
    auto count = [&](const char *type) {
        return db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM catalog_items WHERE account_id = ? AND "
                                   "content_type = ?"),
                    {accountId, QString::fromLatin1(type)})
            .toLongLong();
    };
    const qint64 movies = count("movie");
    const qint64 series = count("series");
    const qint64 live = count("live");
    const qint64 createdMs = (nowSecs() - 2 * 3600) * 1000;
    // The job runs from two hours ago to nine seconds after that.
    const qint64 failedMs = createdMs + 9000;
    // Status "failed" is final, so advance() leaves this row alone, while the onboarding origin
    // makes pendingOnboardingRecovery() offer it.
    db.exec(QStringLiteral("INSERT INTO import_jobs (account_id, origin_context, status, stage, "
                           "source_url, fail_stage, failure_kind, error_message, created_ms, "
                           "updated_ms, finished_at, movie_count, series_count, live_count, "
                           "new_movie_count, new_series_count, new_live_count) VALUES (?, "
                           "'onboarding_initial', 'failed', 3, ?, 3, 'interrupted', ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?)"),
            {accountId, QStringLiteral("http://lista.exemplo.test/recuperacao.m3u"),
             QStringLiteral("A importacao foi interrompida antes de terminar. Tente novamente."), createdMs,
             failedMs, failedMs / 1000, movies, series, live, movies, series, live});
}

// Creates the table, fills in the history of seeded accounts and adds the four actions. Accounts
// and catalog items must be in the database before this runs, since the history is derived from
// them.
void registerImportEndpoints(Router &router, Database &db)
{
    db.exec(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS import_jobs (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        origin_context TEXT NOT NULL,
        status TEXT NOT NULL,
        stage INTEGER NOT NULL,
        source_url TEXT NOT NULL,
        fail_stage INTEGER NOT NULL DEFAULT -1,
        failure_kind TEXT,
        error_message TEXT,
        created_ms INTEGER NOT NULL,
        updated_ms INTEGER NOT NULL,
        finished_at INTEGER,
        movie_count INTEGER NOT NULL DEFAULT 0,
        series_count INTEGER NOT NULL DEFAULT 0,
        live_count INTEGER NOT NULL DEFAULT 0,
        new_movie_count INTEGER NOT NULL DEFAULT 0,
        new_series_count INTEGER NOT NULL DEFAULT 0,
        new_live_count INTEGER NOT NULL DEFAULT 0))"));
    // The seeded accounts with a catalog got it from an onboarding import
    // some weeks ago, except "recuperacao", whose first import was
    // interrupted after it had brought the catalog in. The others ("convidado",
    // "pendente") have no job at all.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM import_jobs")).toLongLong() == 0) {
        // Reached only while import_jobs is empty, so a restart on the same database adds no
        // second history.
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT DISTINCT account_id FROM catalog_items ORDER BY account_id"));
        QList<qint64> accounts;
        while (q.next())
            accounts.append(q.value(0).toLongLong());
        // May find no account; every account with a catalog then gets the finished history.
        const auto recovery = AccountStore(db).byLogin(QString::fromLatin1(seed::recoveryLogin));
        for (qint64 account : accounts) {
            if (recovery && account == recovery->id)
                recordInterruptedImport(db, account);
            else
                recordSeededImport(db, account);
        }
    }

    router.add(file, QStringLiteral("player_m3u_agendar_url"), schedule);
    router.add(file, QStringLiteral("player_m3u_status_importacao"), status);
    router.add(file, QStringLiteral("player_m3u_recuperar_ultima_importacao"), recoverLast);
    router.add(file, QStringLiteral("player_m3u_recuperacao_onboarding_pendente"), pendingOnboardingRecovery);
}

} // namespace telvora::standin::catalog
