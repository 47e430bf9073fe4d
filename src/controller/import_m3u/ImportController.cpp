/*
 * Runs an import as a chain of coroutines that share one set of members and announce them together
 * through _notify(). A start gets a job id, reads the job once and then calls _follow(); from
 * there each timer tick goes through _tick(), _tickRead() and _read() to _apply(), which stops the
 * timer once the job has ended. Server calls go through m_tasks, and after each one the coroutine
 * checks for an ended scope before it touches a member. Each following has its own number, by
 * which late answers are told from current ones.
 */
#include "controller/import_m3u/ImportController.h"

#include "core/Clock.h"

namespace telvora {

ImportController::ImportController(QObject *parent)
    : ImportController(std::make_shared<const ImportService>(), parent)
{
}

ImportController::ImportController(std::shared_ptr<const ImportService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_timer(Clock::instance().createTimer(this))
{
    connect(m_timer, &ClockTimer::timeout, this, &ImportController::_tick);
}

ImportController::~ImportController()
{
    // The members still exist here, which dispose() needs to stop the timer and end the task
    // scope. If the owner has already called it, this does nothing.
    dispose();
}

QVariant ImportController::jobValue() const
{
    // Without a job this is an invalid QVariant, which QML sees as undefined.
    return m_job ? QVariant::fromValue(*m_job) : QVariant();
}

bool ImportController::isFollowing() const
{
    return m_followedId.has_value();
}

bool ImportController::isJobRunning() const
{
    // A job at hand decides by its own status, even when it was seeded by setJob() and nothing is
    // followed.
    if (m_job)
        return !m_job->isFinished() && !m_job->isFailed();
    return isFollowing();
}

void ImportController::setJob(std::optional<ImportJobModel> job)
{
    m_job = std::move(job);
}

void ImportController::dispose()
{
    if (m_disposed)
        return;
    // Set before the rest, so that anything run while the scope ends finds it: _notify() stays
    // silent and _follow() starts no timer.
    m_disposed = true;
    _stopFollowing();
    m_tasks.end();
}

QCoro::Task<> ImportController::scheduleUrl(QString accessToken, QString origin, QString link)
{
    return _begin(Start::Schedule, std::move(accessToken), std::move(origin), std::move(link));
}

QCoro::Task<> ImportController::recoverLast(QString accessToken, QString origin)
{
    return _begin(Start::Recover, std::move(accessToken), std::move(origin), QString());
}

// The strings are taken by value because the coroutine's frame must own them across its
// suspensions; the token is used again after the first one.
QCoro::Task<> ImportController::_begin(Start start, QString accessToken, QString origin, QString link)
{
    if (m_disposed)
        co_return;
    const bool recover = start == Start::Recover;
    // Whatever was followed before ends here: its late answers are dropped.
    _stopFollowing();
    m_busy = true;
    m_error.reset();
    m_errorPasses = false;
    m_feedback = recover ? QStringLiteral("Preparando recuperacao da importacao.")
                         : QStringLiteral("Verificando o link informado.");
    // From here until a read brings a job or _follow() runs, isJobRunning() is false, and only
    // m_busy shows that work is under way.
    m_job.reset();
    _notify();

    // This copy lives in the coroutine's frame, so the service lasts through the suspended call
    // even if the controller and its m_service go first.
    const std::shared_ptr<const ImportService> service = m_service;
    QCoro::Task<qint64> call = recover ? service->recoverLast(accessToken, origin)
                                       : service->scheduleUrl(accessToken, origin, link);
    auto id = co_await m_tasks.attempt(std::move(call));
    if (id.ended())
        co_return;
    // Without an id there is nothing to follow. m_errorPasses stays false, so a later successful
    // read leaves this error in place until the next start or loadLast().
    if (!id) {
        m_error = id.failure();
        if (recover)
            m_feedback = QStringLiteral("Nao foi possivel recuperar a importacao agora.");
        m_busy = false;
        _notify();
        co_return;
    }
    const qint64 jobId = *id;
    m_feedback = recover ? QStringLiteral("Recuperacao agendada. Consultando posicao na fila.")
                         : QStringLiteral("Importacao agendada. Consultando posicao na fila.");
    _notify();

    // Read as number 0 because no following exists yet. It comes before _follow() because _apply()
    // would stop the timer again if the job had already ended.
    const ReadOutcome first = co_await _read(accessToken, jobId, 0);
    if (first.ended)
        co_return;
    if (first.failure) {
        // The job exists on the server: it is followed all the same, and the
        // failed read shows until a later one succeeds.
        m_error = first.failure;
        m_errorPasses = true;
    }
    // Also when the first read found the job ended: the first tick reads it
    // once more and stops.
    _follow(accessToken, jobId);
    // Lowered only once the job is followed: after a failed first read there is no job, and the
    // view would otherwise be told that nothing is running.
    m_busy = false;
    _notify();
}

// Unlike _begin(), this keeps the job already held while the call is on its way, and also when the
// call fails.
QCoro::Task<> ImportController::loadLast(QString accessToken)
{
    if (m_disposed)
        co_return;
    _stopFollowing();
    m_busy = true;
    m_error.reset();
    m_errorPasses = false;
    m_feedback = QStringLiteral("Carregando ultima importacao.");
    _notify();

    const std::shared_ptr<const ImportService> service = m_service;
    auto last = co_await m_tasks.attempt(service->status(accessToken, std::nullopt));
    if (last.ended())
        co_return;
    if (!last) {
        m_error = last.failure();
        m_feedback = QStringLiteral("Nao foi possivel carregar a ultima importacao.");
    } else {
        // An empty answer is not an error: the job is cleared and the text says that none was
        // found. Only a job still running is followed.
        m_job = *last;
        m_feedback = _feedbackFor(m_job);
        if (m_job && !m_job->isFinished() && !m_job->isFailed())
            _follow(accessToken, m_job->id);
    }
    m_busy = false;
    _notify();
}

QCoro::Task<> ImportController::poll(QString accessToken, qint64 jobId)
{
    // With number 0 the answer is not compared with the current following, yet _apply() can still
    // stop that following if the job has ended.
    const ReadOutcome outcome = co_await _read(std::move(accessToken), jobId, 0);
    Q_UNUSED(outcome);
}

// The outcome is one of three: ended, a failure, or neither. Neither means that the answer was
// applied or was dropped as late. A failure is handed back without touching m_error, so _begin()
// can show it while poll() and _tickRead() pass over it.
QCoro::Task<ImportController::ReadOutcome> ImportController::_read(QString accessToken, qint64 jobId,
                                                                    quint64 following)
{
    if (m_disposed)
        co_return ReadOutcome{true, std::nullopt};
    const std::shared_ptr<const ImportService> service = m_service;
    auto answer = co_await m_tasks.attempt(service->status(accessToken, jobId));
    // ended() is tested first: when it holds, m_disposed is not read, since the controller may be
    // gone.
    if (answer.ended() || m_disposed)
        co_return ReadOutcome{true, std::nullopt};
    if (!answer)
        co_return ReadOutcome{false, answer.failure()};
    // The answer of a following that has ended since it was asked for.
    if (following != 0 && following != m_following)
        co_return ReadOutcome{};
    if (m_errorPasses) {
        m_error.reset();
        m_errorPasses = false;
    }
    _apply(*answer);
    co_return ReadOutcome{};
}

void ImportController::_apply(const std::optional<ImportJobModel> &job)
{
    m_job = job;
    m_feedback = _feedbackFor(m_job);
    // No job counts as an ended one. The following stops before the notification, so one changed()
    // shows both the last status and `following` as false.
    if (!m_job || m_job->isFinished() || m_job->isFailed())
        _stopFollowing();
    _notify();
}

void ImportController::_follow(QString accessToken, qint64 jobId)
{
    _stopFollowing();
    if (m_disposed)
        return;
    m_followToken = std::move(accessToken);
    m_followedId = jobId;
    // Numbers are not reused: if job A is followed as 1 and job B then as 2, a late answer for 1
    // differs from m_following and is dropped.
    m_following = ++m_lastFollowing;
    m_timer->start(pollPeriodMs);
}

void ImportController::_stopFollowing()
{
    m_timer->stop();
    m_followedId.reset();
    m_followToken.clear();
    m_following = 0;
}

void ImportController::_tick()
{
    if (m_disposed || !m_followedId)
        return;
    // One read at a time: a tick while the previous read is on its way is skipped.
    if (m_readingFollowing == m_following)
        return;
    // Holding the number instead of a flag keeps a slow read of following 1 from blocking the
    // ticks of following 2. When read 1 returns, _tickRead() finds 2 here and leaves the mark
    // alone.
    m_readingFollowing = m_following;
    m_tasks.start(_tickRead(m_followToken, *m_followedId, m_following));
}

QCoro::Task<> ImportController::_tickRead(QString accessToken, qint64 jobId, quint64 following)
{
    const ReadOutcome outcome = co_await _read(std::move(accessToken), jobId, following);
    if (outcome.ended)
        co_return;
    // A failed read changes nothing; the next tick reads again.
    if (m_readingFollowing == following)
        m_readingFollowing = 0;
}

void ImportController::_notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QString ImportController::_feedbackFor(const std::optional<ImportJobModel> &job)
{
    if (!job)
        return QStringLiteral("Importacao ainda nao localizada.");
    // The server's own message wins over the texts below. Statuses are compared as written, and an
    // unknown one is quoted: "paused" gives "Status atual: paused."
    if (job->progressMessage && !job->progressMessage->isEmpty())
        return *job->progressMessage;
    const QString &status = job->status;
    if (status == QLatin1String("pending"))
        return QStringLiteral("Aguardando inicio da importacao.");
    if (status == QLatin1String("checking_link"))
        return QStringLiteral("Verificando o link da lista.");
    if (status == QLatin1String("downloading"))
        return QStringLiteral("Baixando a lista para o servidor.");
    if (status == QLatin1String("importing"))
        return QStringLiteral("Importando itens para o catalogo.");
    if (status == QLatin1String("finished"))
        return QStringLiteral("Importacao concluida.");
    if (status == QLatin1String("failed"))
        return QStringLiteral("A importacao encontrou uma falha temporaria. Tentar novamente e uma boa ideia.");
    return QStringLiteral("Status atual: ") + status + QLatin1Char('.');
}

} // namespace telvora
