#pragma once

// Stand-ins for the catalog services (and the import, favorite and
// authentication calls the home makes) whose every call the test answers: at
// once, with a failure of any kind, or later (a held reply the test resolves
// when it wants the "server" to answer), plus a few fixtures, a spy on every
// property notification of an object and a way to run a controller task to
// its end.

#include "model/catalog/CatalogCategoryModel.h"
#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "model/catalog/PersonDetailModel.h"
#include "model/catalog/PopularSectionModel.h"
#include "model/catalog/TrendingItemModel.h"
#include "core/Failure.h"
#include "model/JsonReader.h"
#include "service/api/ApiException.h"
#include "service/auth/AuthService.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/HistoryService.h"
#include "service/catalog/PersonService.h"
#include "service/catalog/PlaybackService.h"
#include "service/catalog/PopularService.h"
#include "service/catalog/TrendingService.h"
#include "service/import/ImportService.h"

#include <QList>
#include <QMap>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace telvora::test {

// The exception that the gateway or a model throws for a failure of `kind`:
// one ApiException type per gateway kind, a plain ApiException for `request`,
// a ParseError for `parse`, a TypedError of that kind for the rest.
inline std::exception_ptr failureOf(Failure::Kind kind, const QString &message)
{
    using Kind = Failure::Kind;
    switch (kind) {
    case Kind::connection: return std::make_exception_ptr(ApiConnectionException(message));
    case Kind::contract: return std::make_exception_ptr(ApiContractException(message));
    case Kind::sessionExpired: return std::make_exception_ptr(ApiSessionExpiredException(message));
    case Kind::notFound: return std::make_exception_ptr(ApiNotFoundException(message));
    case Kind::server: return std::make_exception_ptr(ApiServerException(message));
    case Kind::business: return std::make_exception_ptr(ApiBusinessException(message));
    case Kind::request: return std::make_exception_ptr(ApiException(message));
    case Kind::parse: return std::make_exception_ptr(ParseError(message));
    default: return std::make_exception_ptr(TypedError(kind, message));
    }
}

// The text of the connection failure that ends a call the test never answered.
inline const QString unansweredText = QStringLiteral("The fake service went away before answering.");

// One answer of a fake call. A held reply keeps the caller waiting until
// resolve() or fail(); the caller then resumes inside that call.
template<typename T>
class Reply
{
public:
    using Ptr = std::shared_ptr<Reply<T>>;

    static Ptr held() { return std::make_shared<Reply<T>>(); }
    static Ptr ready(T value)
    {
        auto reply = held();
        reply->m_value = std::move(value);
        return reply;
    }
    static Ptr failing(const QString &message, Failure::Kind kind = Failure::Kind::connection)
    {
        return failingWith(failureOf(kind, message));
    }
    static Ptr failingWith(std::exception_ptr error)
    {
        auto reply = held();
        reply->m_error = std::move(error);
        return reply;
    }

    bool isSettled() const { return m_value.has_value() || m_error; }
    bool isWaitedOn() const { return bool(m_waiting); }

    void resolve(T value)
    {
        m_value = std::move(value);
        wake();
    }
    void fail(const QString &message, Failure::Kind kind = Failure::Kind::connection)
    {
        failWith(failureOf(kind, message));
    }
    void failWith(std::exception_ptr error)
    {
        m_error = std::move(error);
        wake();
    }
    // A caller still waiting gets a connection failure, so that its coroutine
    // frames run to their end and are freed; a reply the test never answered
    // keeps nothing alive after its fake service is gone.
    void endUnanswered()
    {
        if (m_waiting && !isSettled())
            fail(unansweredText);
    }

    struct Awaiter {
        Reply *reply;
        bool await_ready() const noexcept { return reply->isSettled(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { reply->m_waiting = h; }
        T await_resume() const
        {
            if (reply->m_error)
                std::rethrow_exception(reply->m_error);
            return *reply->m_value;
        }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    void wake()
    {
        if (auto h = std::exchange(m_waiting, {}))
            h.resume();
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiting;
};

// The calls of one fake operation: what they were asked and how each was
// answered. `answer` picks the reply per call; without it every call gets a
// default value at once.
template<typename Args, typename T>
struct FakeCall {
    using ReplyPtr = typename Reply<T>::Ptr;

    std::function<ReplyPtr(const Args &)> answer;
    QList<Args> args;
    QStringList tokens;
    QList<ReplyPtr> replies;

    FakeCall() = default;
    FakeCall(const FakeCall &) = delete;
    FakeCall &operator=(const FakeCall &) = delete;
    ~FakeCall()
    {
        for (const ReplyPtr &reply : std::exchange(replies, {}))
            reply->endUnanswered();
    }

    // Fails every call still waiting, as the destructor does, for a fake that
    // cannot go first: an operation that runs on in a frame of its own (past
    // the caller that started it) holds its service.
    void endUnanswered()
    {
        const QList<ReplyPtr> all = replies;
        for (const ReplyPtr &reply : all)
            reply->endUnanswered();
    }

    int count() const { return int(args.size()); }
    ReplyPtr last() const { return replies.isEmpty() ? ReplyPtr() : replies.last(); }

    ReplyPtr take(const QString &token, const Args &a)
    {
        ReplyPtr reply = answer ? answer(a) : Reply<T>::ready(T{});
        tokens.append(token);
        args.append(a);
        replies.append(reply);
        return reply;
    }
    // Every later call is held until the test resolves it.
    void holdAll()
    {
        answer = [](const Args &) { return Reply<T>::held(); };
    }
};

struct NoArgs { };
// The value of a call that returns nothing.
struct Done { };

struct NextEpisodeArgs {
    qint64 itemId = 0;
    qint64 sourceId = 0;
    std::optional<qint64> seasonNumber;
    std::optional<qint64> episodeNumber;
    std::optional<QString> groupTitle;
    bool operator==(const NextEpisodeArgs &) const = default;
};

struct ProgressArgs {
    qint64 sourceId = 0;
    qint64 positionSeconds = 0;
    qint64 durationSeconds = 0;
    bool operator==(const ProgressArgs &) const = default;
};

class FakeCatalogService : public CatalogService
{
public:
    mutable FakeCall<CatalogListQuery, QList<CatalogItemModel>> listCall;
    mutable FakeCall<QString, QList<CatalogCategoryModel>> categoriesCall;
    mutable FakeCall<NoArgs, QMap<QString, qint64>> summaryCall;
    mutable FakeCall<qint64, CatalogDetailModel> detailCall;
    mutable FakeCall<qint64, QList<CatalogItemModel>> similarCall;
    mutable FakeCall<QList<qint64>, QMap<qint64, QString>> posterCall;
    mutable FakeCall<NextEpisodeArgs, std::optional<NextEpisodeModel>> nextEpisodeCall;

    QCoro::Task<QList<CatalogItemModel>> list(QString accessToken, CatalogListQuery query) const override
    {
        auto reply = listCall.take(accessToken, query);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<QList<CatalogCategoryModel>> categories(QString accessToken, QString type) const override
    {
        auto reply = categoriesCall.take(accessToken, type);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<QMap<QString, qint64>> summary(QString accessToken) const override
    {
        auto reply = summaryCall.take(accessToken, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<CatalogDetailModel> detail(QString accessToken, qint64 itemId) const override
    {
        auto reply = detailCall.take(accessToken, itemId);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<QList<CatalogItemModel>> similar(QString accessToken, qint64 itemId) const override
    {
        auto reply = similarCall.take(accessToken, itemId);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<QMap<qint64, QString>> posterStatus(QString accessToken, QList<qint64> itemIds) const override
    {
        auto reply = posterCall.take(accessToken, itemIds);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<std::optional<NextEpisodeModel>> nextEpisode(
        QString accessToken, qint64 itemId, qint64 sourceId, std::optional<qint64> seasonNumber,
        std::optional<qint64> episodeNumber, std::optional<QString> sourceGroupTitle) const override
    {
        auto reply = nextEpisodeCall.take(
            accessToken, NextEpisodeArgs{itemId, sourceId, seasonNumber, episodeNumber, sourceGroupTitle});
        auto value = co_await *reply;
        co_return value;
    }
};

class FakeTrendingService : public TrendingService
{
public:
    mutable FakeCall<NoArgs, QList<TrendingItemModel>> listCall;

    QCoro::Task<QList<TrendingItemModel>> list(QString accessToken) const override
    {
        auto reply = listCall.take(accessToken, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
};

struct WatchedArgs {
    qint64 itemId = 0;
    bool watched = false;
    std::optional<qint64> sourceId;
    std::optional<qint64> seasonNumber;
    bool operator==(const WatchedArgs &) const = default;
};

class FakePlaybackService : public PlaybackService
{
public:
    mutable FakeCall<NoArgs, QList<CatalogItemModel>> continueCall;
    mutable FakeCall<WatchedArgs, std::optional<PlaybackProgressModel>> watchedCall;
    mutable FakeCall<ProgressArgs, PlaybackProgressModel> saveCall;

    QCoro::Task<PlaybackProgressModel> saveProgress(QString accessToken, qint64 sourceId,
                                                    qint64 positionSeconds,
                                                    qint64 durationSeconds) const override
    {
        auto reply = saveCall.take(accessToken, ProgressArgs{sourceId, positionSeconds, durationSeconds});
        auto value = co_await *reply;
        co_return value;
    }

    QCoro::Task<QList<CatalogItemModel>> continueWatching(QString accessToken) const override
    {
        auto reply = continueCall.take(accessToken, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<std::optional<PlaybackProgressModel>> setWatched(
        QString accessToken, qint64 itemId, bool watched, std::optional<qint64> sourceId,
        std::optional<qint64> seasonNumber) const override
    {
        auto reply = watchedCall.take(accessToken, WatchedArgs{itemId, watched, sourceId, seasonNumber});
        auto value = co_await *reply;
        co_return value;
    }
};

class FakeFavoriteService : public FavoriteService
{
public:
    mutable FakeCall<NoArgs, FavoriteGroupsModel> listCall;
    mutable FakeCall<qint64, bool> toggleCall;

    QCoro::Task<FavoriteGroupsModel> list(QString accessToken) const override
    {
        auto reply = listCall.take(accessToken, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<bool> toggle(QString accessToken, qint64 itemId) const override
    {
        auto reply = toggleCall.take(accessToken, itemId);
        auto value = co_await *reply;
        co_return value;
    }
};

// The watched history; each call records the query it was asked with.
class FakeHistoryService : public HistoryService
{
public:
    mutable FakeCall<QString, QList<HistoryEntryModel>> watchedCall;

    QCoro::Task<QList<HistoryEntryModel>> watched(QString accessToken,
                                                  QString query = QString()) const override
    {
        auto reply = watchedCall.take(accessToken, query);
        auto value = co_await *reply;
        co_return value;
    }
};

class FakeImportService : public ImportService
{
public:
    struct ScheduleArgs {
        QString origin;
        QString url;
        bool operator==(const ScheduleArgs &) const = default;
    };
    mutable FakeCall<NoArgs, std::optional<ImportJobModel>> pendingCall;
    mutable FakeCall<std::optional<qint64>, std::optional<ImportJobModel>> statusCall;
    mutable FakeCall<ScheduleArgs, qint64> scheduleCall;
    // The origin each resume was asked with.
    mutable FakeCall<QString, qint64> recoverCall;

    QCoro::Task<qint64> scheduleUrl(QString accessToken, QString origin, QString url) const override
    {
        auto reply = scheduleCall.take(accessToken, ScheduleArgs{origin, url});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<qint64> recoverLast(QString accessToken, QString origin) const override
    {
        auto reply = recoverCall.take(accessToken, origin);
        auto value = co_await *reply;
        co_return value;
    }

    QCoro::Task<std::optional<ImportJobModel>> pendingOnboardingRecovery(QString accessToken) const override
    {
        auto reply = pendingCall.take(accessToken, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<std::optional<ImportJobModel>> status(QString accessToken,
                                                      std::optional<qint64> jobId) const override
    {
        auto reply = statusCall.take(accessToken, jobId);
        auto value = co_await *reply;
        co_return value;
    }
};

// Profile choice and sign-out; neither sends a token of its own (the service
// takes the held session's), so the calls record an empty one.
class FakeAuthService : public AuthService
{
public:
    mutable FakeCall<ProfileModel, AuthSessionModel> selectProfileCall;
    mutable FakeCall<NoArgs, Done> logoutCall;

    QCoro::Task<AuthSessionModel> selectProfile(ProfileModel profile) const override
    {
        auto reply = selectProfileCall.take(QString(), profile);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<> logout() const override
    {
        auto reply = logoutCall.take(QString(), NoArgs{});
        co_await *reply;
    }
};

class FakePopularService : public PopularService
{
public:
    mutable FakeCall<NoArgs, QList<PopularSectionModel>> listCall;

    QCoro::Task<QList<PopularSectionModel>> list(QString accessToken) const override
    {
        auto reply = listCall.take(accessToken, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
};

class FakePersonService : public PersonService
{
public:
    mutable FakeCall<qint64, PersonDetailModel> detailCall;

    QCoro::Task<PersonDetailModel> detail(QString accessToken, qint64 tmdbPersonId) const override
    {
        auto reply = detailCall.take(accessToken, tmdbPersonId);
        auto value = co_await *reply;
        co_return value;
    }
};

// --- fixtures ----------------------------------------------------------------

struct ItemTraits {
    QString type = QStringLiteral("movie");
    std::optional<QString> category;
    QString title;
    bool withPoster = true;
    bool favorite = false;
};

inline CatalogItemModel catalogItem(qint64 id, const ItemTraits &traits = {})
{
    CatalogItemModel item;
    item.id = id;
    item.contentType = traits.type;
    item.title = traits.title.isEmpty() ? QStringLiteral("Titulo %1").arg(id) : traits.title;
    item.categoryName = traits.category;
    if (traits.withPoster)
        item.posterUrl = QStringLiteral("http://127.0.0.1/p/%1.jpg").arg(id);
    item.isFavorite = traits.favorite;
    return item;
}

// `count` titles with ids firstId, firstId + 1, ...
inline QList<CatalogItemModel> itemPage(qint64 firstId, int count, const ItemTraits &traits = {})
{
    QList<CatalogItemModel> page;
    for (int i = 0; i < count; ++i)
        page.append(catalogItem(firstId + i, traits));
    return page;
}

inline QList<qint64> idsOf(const QList<CatalogItemModel> &items)
{
    QList<qint64> ids;
    for (const CatalogItemModel &item : items)
        ids.append(item.id);
    return ids;
}

// --- notifications ---------------------------------------------------------------

// Counts the notifications of every notifying property of an object, by
// property name, from its construction on.
class NotifySpy
{
public:
    explicit NotifySpy(const QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal())
                continue;
            const QByteArray signal = "2" + property.notifySignal().methodSignature();
            m_spies.append({QString::fromLatin1(property.name()),
                            std::make_shared<QSignalSpy>(object, signal.constData())});
        }
    }

    // All notifications, of every property.
    int count() const
    {
        int total = 0;
        for (const auto &[name, spy] : m_spies)
            total += int(spy->count());
        return total;
    }
    int count(const QString &property) const
    {
        for (const auto &[name, spy] : m_spies) {
            if (name == property)
                return int(spy->count());
        }
        return -1;
    }
    // The properties notified at least once, in declaration order.
    QStringList notified() const
    {
        QStringList names;
        for (const auto &[name, spy] : m_spies) {
            if (spy->count() > 0)
                names.append(name);
        }
        return names;
    }
    void clear()
    {
        for (const auto &[name, spy] : m_spies)
            spy->clear();
    }

private:
    QList<QPair<QString, std::shared_ptr<QSignalSpy>>> m_spies;
};

// --- running tasks -------------------------------------------------------------

// Runs a controller task to its end and says whether it got there (false
// after `ms` of real time). A throwing task counts as ended; its exception is
// kept instead of leaving the wait hanging.
struct TaskOutcome {
    bool done = false;
    std::exception_ptr error;
};

inline QCoro::Task<> runInto(QCoro::Task<> task, std::shared_ptr<TaskOutcome> outcome)
{
    try {
        co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

inline std::shared_ptr<TaskOutcome> startTask(QCoro::Task<> task)
{
    auto outcome = std::make_shared<TaskOutcome>();
    runInto(std::move(task), outcome);
    return outcome;
}

inline bool finishTask(QCoro::Task<> task, int ms = 2000)
{
    const auto outcome = startTask(std::move(task));
    return outcome->done || QTest::qWaitFor([&outcome] { return outcome->done; }, ms);
}

} // namespace telvora::test
