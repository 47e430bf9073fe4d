// The scope that owns the tasks a controller starts: what an await through it
// hands back, how ending it ends the waiting coroutines (their frames freed,
// not left waiting for an answer), and that an operation's late answer after
// the end resumes nobody.

#include "support/CatalogFakes.h"

#include "core/TaskScope.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace telvora;
using namespace telvora::test;

namespace {

// A server call: waits for the reply.
QCoro::Task<int> call(Reply<int>::Ptr reply)
{
    const int value = co_await *reply;
    co_return value;
}

struct Seen {
    bool resumed = false;
    bool ended = false;
    std::optional<Outcome<int>> outcome;
};

// An owner's coroutine: awaits a call through the scope. `frame` lives in its
// coroutine frame, so its use count tells whether the frame still exists.
QCoro::Task<> awaitThrough(TaskScope &scope, Reply<int>::Ptr reply, std::shared_ptr<Seen> seen,
                           std::shared_ptr<int> frame)
{
    Q_UNUSED(frame);
    const auto result = co_await scope.attempt(call(reply));
    seen->resumed = true;
    seen->ended = result.ended();
    if (result.ended())
        co_return;
    seen->outcome.emplace(result ? Outcome<int>(*result) : Outcome<int>(result.failure()));
}

// One more level: the started task awaits another coroutine of the owner.
QCoro::Task<> awaitNested(TaskScope &scope, Reply<int>::Ptr reply, std::shared_ptr<Seen> seen,
                          std::shared_ptr<int> frame)
{
    Q_UNUSED(frame);
    auto inner = std::make_shared<Seen>();
    co_await awaitThrough(scope, reply, inner, std::make_shared<int>(0));
    seen->resumed = true;
    seen->ended = inner->ended;
}

} // namespace

class TaskScopeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomeOfAnAwait_data();
    void outcomeOfAnAwait();
    void endResumesWaitersAndFreesTheirFrames();
    void destructionEndsStartedTasks();
    void nestedAwaitsEnd();
    void awaitAfterEndEndsAtOnce();
    void finishedTasksAreReleased();
    void taskAwaitingOutsideTheScopeIsReported();
};

void TaskScopeTest::outcomeOfAnAwait_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("value") << true << 0 << QString();
    const QList<std::pair<const char *, Failure::Kind>> kinds = {
        {"connection", Failure::Kind::connection},
        {"contract", Failure::Kind::contract},
        {"session expired", Failure::Kind::sessionExpired},
        {"not found", Failure::Kind::notFound},
        {"server", Failure::Kind::server},
        {"business", Failure::Kind::business},
        {"request", Failure::Kind::request},
        {"parse", Failure::Kind::parse},
    };
    for (const auto &[name, kind] : kinds)
        QTest::newRow(name) << false << int(kind) << QStringLiteral("falhou: %1").arg(QLatin1String(name));
}

void TaskScopeTest::outcomeOfAnAwait()
{
    QFETCH(bool, answered);
    QFETCH(int, kind);
    QFETCH(QString, message);

    TaskScope scope;
    auto reply = Reply<int>::held();
    auto seen = std::make_shared<Seen>();
    scope.start(awaitThrough(scope, reply, seen, std::make_shared<int>(0)));
    QVERIFY(!seen->resumed);
    QCOMPARE(scope.waitingAwaits(), 1);

    if (answered)
        reply->resolve(42);
    else
        reply->fail(message, Failure::Kind(kind));
    // The waiter resumes inside the answer, as it would without the scope.
    QVERIFY(seen->resumed);
    QVERIFY(!seen->ended);
    QCOMPARE(seen->outcome->ok(), answered);
    if (answered) {
        QCOMPARE(seen->outcome->value(), 42);
    } else {
        QCOMPARE(seen->outcome->failure().kind(), Failure::Kind(kind));
        QCOMPARE(seen->outcome->failure().message(), message);
    }
    QCOMPARE(scope.runningTasks(), 0);
    QCOMPARE(scope.waitingAwaits(), 0);
}

void TaskScopeTest::endResumesWaitersAndFreesTheirFrames()
{
    TaskScope scope;
    auto reply = Reply<int>::held();
    auto seen = std::make_shared<Seen>();
    const auto frame = std::make_shared<int>(0);
    scope.start(awaitThrough(scope, reply, seen, frame));
    QCOMPARE(frame.use_count(), 2);

    scope.end();
    QVERIFY(scope.isEnded());
    QVERIFY(seen->resumed);
    QVERIFY(seen->ended);
    QCOMPARE(frame.use_count(), 1); // the owner's frame is gone
    QCOMPARE(scope.runningTasks(), 0);

    // The call itself was still waiting; its late answer resumes nobody.
    QVERIFY(reply->isWaitedOn());
    reply->resolve(7);
    QVERIFY(!reply->isWaitedOn());
    QVERIFY(!seen->outcome);
}

void TaskScopeTest::destructionEndsStartedTasks()
{
    auto scope = std::make_unique<TaskScope>();
    auto reply = Reply<int>::held();
    auto seen = std::make_shared<Seen>();
    const auto frame = std::make_shared<int>(0);
    scope->start(awaitThrough(*scope, reply, seen, frame));
    scope.reset();
    QVERIFY(seen->ended);
    QCOMPARE(frame.use_count(), 1);
    reply->fail(QStringLiteral("tarde"));
    QVERIFY(!seen->outcome);
}

void TaskScopeTest::nestedAwaitsEnd()
{
    TaskScope scope;
    auto reply = Reply<int>::held();
    auto seen = std::make_shared<Seen>();
    const auto frame = std::make_shared<int>(0);
    scope.start(awaitNested(scope, reply, seen, frame));
    QCOMPARE(scope.runningTasks(), 1);

    scope.end();
    QVERIFY(seen->resumed);
    QVERIFY(seen->ended);
    QCOMPARE(frame.use_count(), 1);
    reply->resolve(1);
}

void TaskScopeTest::awaitAfterEndEndsAtOnce()
{
    TaskScope scope;
    scope.end();
    auto reply = Reply<int>::held();
    auto seen = std::make_shared<Seen>();
    const auto frame = std::make_shared<int>(0);
    scope.start(awaitThrough(scope, reply, seen, frame));
    QVERIFY(seen->ended);
    QCOMPARE(frame.use_count(), 1);
    QCOMPARE(scope.waitingAwaits(), 0);
    // The operation was started all the same and runs to its own end.
    QVERIFY(reply->isWaitedOn());
    reply->resolve(3);
    QVERIFY(!reply->isWaitedOn());
}

void TaskScopeTest::finishedTasksAreReleased()
{
    TaskScope scope;
    QList<Reply<int>::Ptr> replies;
    QList<std::shared_ptr<Seen>> seen;
    for (int i = 0; i < 5; ++i) {
        replies.append(Reply<int>::held());
        seen.append(std::make_shared<Seen>());
        scope.start(awaitThrough(scope, replies.last(), seen.last(), std::make_shared<int>(0)));
    }
    QCOMPARE(scope.runningTasks(), 5);
    QCOMPARE(scope.waitingAwaits(), 5);
    replies.at(1)->resolve(1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unexpected failure: ")));
    replies.at(3)->failWith(std::make_exception_ptr(std::runtime_error("boom")));
    QCOMPARE(scope.runningTasks(), 3);
    QCOMPARE(scope.waitingAwaits(), 3);
    // Anything that is no TypedError is an unexpected failure, shown with the
    // generic text.
    QCOMPARE(seen.at(3)->outcome->failure().kind(), Failure::Kind::unexpected);
    QCOMPARE(seen.at(3)->outcome->failure().message(), QString::fromLatin1(unexpectedFailureText));
    // A task that ended at once is not even kept.
    scope.start(
        awaitThrough(scope, Reply<int>::ready(9), std::make_shared<Seen>(), std::make_shared<int>(0)));
    QCOMPARE(scope.runningTasks(), 3);
    scope.end();
    QCOMPARE(scope.runningTasks(), 0);
    for (const auto &reply : std::as_const(replies))
        reply->endUnanswered();
}

void TaskScopeTest::taskAwaitingOutsideTheScopeIsReported()
{
    auto reply = Reply<int>::held();
    auto seen = std::make_shared<Seen>();
    {
        TaskScope scope;
        // Awaits the call directly, so the scope cannot end it.
        scope.start([](Reply<int>::Ptr reply, std::shared_ptr<Seen> seen) -> QCoro::Task<> {
            const int value = co_await call(reply);
            seen->outcome.emplace(Outcome<int>(value));
        }(reply, seen));
        QTest::ignoreMessage(QtWarningMsg,
                             "a started task outlives its scope: it awaits something the scope cannot end");
    }
    // It lives on until its answer and ends by itself then.
    reply->resolve(5);
    QCOMPARE(seen->outcome->value(), 5);
}

QTEST_GUILESS_MAIN(TaskScopeTest)
#include "tst_task_scope.moc"
