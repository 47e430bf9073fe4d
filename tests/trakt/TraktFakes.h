/*
 * Each service operation hands the caller's token and its arguments to its own FakeCall, awaits
 * the reply that take gives back, and returns the reply's value as its own result. A test
 * therefore decides when and with what an operation finishes, through the public FakeCall fields.
 * The free functions below build status, job and review page models that can serve as such
 * answers; they share no state with the service.
 */
#pragma once

// A Trakt service that answers in the backend's place, one FakeCall per
// operation, and the values the Trakt tests build their answers from.

#include "support/CatalogFakes.h"

#include "service/trakt/TraktService.h"

namespace telvora::test {

class FakeTraktService : public TraktService
{
public:
    // These fields are mutable because the service's operations are const, yet a call has to be
    // able to change the fake it goes through.
    mutable FakeCall<NoArgs, TraktStatusModel> statusCall;
    mutable FakeCall<QString, TraktDeviceAuthModel> startCall;
    // The pair holds the authorization id first and the user code second, the order in which
    // complete packs them.
    mutable FakeCall<QPair<qint64, QString>, TraktStatusModel> completeCall;
    mutable FakeCall<NoArgs, TraktStatusModel> disconnectCall;
    mutable FakeCall<NoArgs, TraktImportStartModel> importStartCall;
    mutable FakeCall<NoArgs, TraktImportProcessModel> processCall;
    mutable FakeCall<NoArgs, std::optional<TraktImportJobModel>> importStatusCall;
    mutable FakeCall<qint64, TraktReconciliationPageModel> listCall;
    // Done fills the result slot for operations that return nothing, here and in ignoreCall; their
    // overrides await the reply and drop its value.
    mutable FakeCall<qint64, Done> sendCall;
    mutable FakeCall<qint64, Done> ignoreCall;
    mutable FakeCall<qint64, TraktReconciliationSendPageResultModel> sendPageCall;

    QCoro::Task<TraktStatusModel> status(QString token) const override
    {
        // A QCoro task starts running at once, so take has already been reached when the caller
        // receives the task. The reply is a local of the coroutine and so stays alive while the
        // await is suspended.
        auto reply = statusCall.take(token, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<TraktDeviceAuthModel> start(QString token, QString username) const override
    {
        auto reply = startCall.take(token, username);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<TraktStatusModel> complete(QString token, qint64 authId, QString userCode) const override
    {
        auto reply = completeCall.take(token, {authId, userCode});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<TraktStatusModel> disconnect(QString token) const override
    {
        auto reply = disconnectCall.take(token, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<TraktImportStartModel> importWatchedStart(QString token) const override
    {
        auto reply = importStartCall.take(token, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<TraktImportProcessModel> importWatchedProcessNext(QString token) const override
    {
        auto reply = processCall.take(token, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<std::optional<TraktImportJobModel>> importWatchedStatus(QString token) const override
    {
        auto reply = importStatusCall.take(token, NoArgs{});
        // An empty optional passes through unchanged, so a test can answer with no job at all.
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<TraktReconciliationPageModel> reconciliationList(QString token, qint64 page) const override
    {
        auto reply = listCall.take(token, page);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<> reconciliationSend(QString token, qint64 rowId) const override
    {
        auto reply = sendCall.take(token, rowId);
        co_await *reply;
    }
    QCoro::Task<> reconciliationIgnore(QString token, qint64 rowId) const override
    {
        auto reply = ignoreCall.take(token, rowId);
        co_await *reply;
    }
    QCoro::Task<TraktReconciliationSendPageResultModel> reconciliationSendPage(QString token,
                                                                               qint64 page) const override
    {
        auto reply = sendPageCall.take(token, page);
        auto value = co_await *reply;
        co_return value;
    }

    // Passes the request on to all eleven fakes. A FakeCall added to this class needs its line
    // here too, or its pending calls are left out.
    void endUnanswered()
    {
        statusCall.endUnanswered();
        startCall.endUnanswered();
        completeCall.endUnanswered();
        disconnectCall.endUnanswered();
        importStartCall.endUnanswered();
        processCall.endUnanswered();
        importStatusCall.endUnanswered();
        listCall.endUnanswered();
        sendCall.endUnanswered();
        ignoreCall.endUnanswered();
        sendPageCall.endUnanswered();
    }
};

inline TraktStatusModel traktStatus(bool connected, const QString &username = QStringLiteral("joao"),
                                    bool configured = true)
{
    TraktStatusModel s;
    s.configured = configured;
    s.connected = connected;
    // The username counts only when connected: traktStatus(false, "ana") leaves connection at its
    // default and drops the name.
    if (connected)
        s.connection = TraktConnectionModel{username};
    return s;
}

inline TraktImportJobModel traktJob(const QString &status)
{
    TraktImportJobModel j;
    j.status = status;
    // The counts are fixed whatever the status. Matched and not found add up to the total, 96 + 32
    // = 128; the 31 already known are not a further part of that sum.
    j.totalReceived = 128;
    j.matchedCount = 96;
    j.alreadyKnownCount = 31;
    j.notFoundCount = 32;
    return j;
}

// A page of the rows `ids`; rows whose id is in `reliable` have a
// high-confidence candidate.
inline TraktReconciliationPageModel traktPage(qint64 page, qint64 total, QList<qint64> ids,
                                              QList<qint64> reliable)
{
    TraktReconciliationPageModel p;
    p.page = page;
    // The page size stays 20 however many ids are given, and total is taken as passed. Page 2 with
    // total 45 and ids {21, 22} yields two items that still report 20 and 45.
    p.pageSize = 20;
    p.total = total;
    // Items keep the order of ids, and a repeated id gives a repeated row.
    for (const qint64 id : ids) {
        TraktReconciliationItemModel item;
        item.id = id;
        item.local.title = QStringLiteral("Titulo %1").arg(id);
        item.local.contentType = QStringLiteral("movie");
        item.candidate.title = item.local.title;
        // With ids {1, 2} and reliable {2, 9}, row 1 gets "medium", row 2 gets "high", and 9 adds
        // no row.
        item.candidate.matchConfidence = reliable.contains(id) ? QStringLiteral("high") : QStringLiteral("medium");
        p.items.append(item);
    }
    return p;
}

} // namespace telvora::test
