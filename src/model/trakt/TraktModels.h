#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace telvora {

// The backend's answers about a profile's Trakt link, its watched-history
// import and the review of local watched items Trakt does not know yet.
// Immutable values; each fromJson reads the answer's `dados` by the shared
// strict rules (a present optional value of another type fails, numbers are
// truncated, flags are true only for true) and also checks the types of the
// keys the format carries but nothing uses. Throws ParseError.

// The linked Trakt account.
struct TraktConnectionModel {
    QString username;

    static TraktConnectionModel fromJson(const QJsonObject &json);
    bool operator==(const TraktConnectionModel &) const = default;
};

// The link state of the signed-in profile.
struct TraktStatusModel {
    bool configured = false; // Trakt is set up on the backend
    bool connected = false;
    std::optional<TraktConnectionModel> connection;

    static TraktStatusModel fromJson(const QJsonObject &json);
    bool operator==(const TraktStatusModel &) const = default;
};

// A started device-code authorisation.
struct TraktDeviceAuthModel {
    qint64 authId = 0;
    QString userCode;
    // The activation page; TELVORA_TRAKT_ACTIVATION_URL when the answer
    // names none (an empty text stays empty).
    QString verificationUrl;

    static TraktDeviceAuthModel fromJson(const QJsonObject &json);
    bool operator==(const TraktDeviceAuthModel &) const = default;
};

// The server-side job that imports the profile's watched history.
struct TraktImportJobModel {
    QString status;
    qint64 totalReceived = 0;
    qint64 matchedCount = 0;
    qint64 alreadyKnownCount = 0;
    qint64 notFoundCount = 0;
    std::optional<QString> errorMessage;

    bool done() const { return status == QLatin1String("done"); }
    bool failed() const { return status == QLatin1String("failed"); }

    static TraktImportJobModel fromJson(const QJsonObject &json);
    bool operator==(const TraktImportJobModel &) const = default;
};

struct TraktImportStartModel {
    TraktImportJobModel job; // required

    static TraktImportStartModel fromJson(const QJsonObject &json);
};

struct TraktImportProcessModel {
    // Taken only when the answer's value is an object.
    std::optional<TraktImportJobModel> job;

    static TraktImportProcessModel fromJson(const QJsonObject &json);
};

// The local watched item of a review row.
struct TraktReconciliationLocalModel {
    QString title;
    QString contentType; // "series" marks an episode
    std::optional<qint64> releaseYear;
    std::optional<qint64> seasonNumber;
    std::optional<qint64> episodeNumber;
    std::optional<QString> watchedAt; // shown as sent
    QString origin;

    static TraktReconciliationLocalModel fromJson(const QJsonObject &json);
    bool operator==(const TraktReconciliationLocalModel &) const = default;
};

// The Trakt title the backend matched for it.
struct TraktReconciliationCandidateModel {
    QString title;
    QString contentType;
    std::optional<qint64> releaseYear;
    std::optional<qint64> tmdbId;
    std::optional<QString> imdbId;
    QString matchConfidence; // "high" marks a match reliable enough to send

    bool isHighConfidence() const { return matchConfidence == QLatin1String("high"); }

    static TraktReconciliationCandidateModel fromJson(const QJsonObject &json);
    bool operator==(const TraktReconciliationCandidateModel &) const = default;
};

struct TraktReconciliationItemModel {
    qint64 id = 0;
    TraktReconciliationLocalModel local;
    TraktReconciliationCandidateModel candidate;

    static TraktReconciliationItemModel fromJson(const QJsonObject &json);
    bool operator==(const TraktReconciliationItemModel &) const = default;
};

// One page of the review; pages count from 1. fromJson holds the server's
// paging values to [1, maxPage], [1, maxPageSize] and [0, maxTotal]: far past
// any real review, and small enough that nothing counted from them overflows.
struct TraktReconciliationPageModel {
    static constexpr qint64 maxPage = 1000000;
    static constexpr qint64 maxPageSize = 1000;
    static constexpr qint64 maxTotal = 1000000000;

    qint64 page = 1;
    qint64 pageSize = 20;
    qint64 total = 0;
    QList<TraktReconciliationItemModel> items;

    bool hasNext() const;
    bool hasHighConfidence() const;

    static TraktReconciliationPageModel fromJson(const QJsonObject &json);
    bool operator==(const TraktReconciliationPageModel &) const = default;
};

struct TraktReconciliationSendPageResultModel {
    qint64 sent = 0;
    qint64 failed = 0;

    static TraktReconciliationSendPageResultModel fromJson(const QJsonObject &json);
};

} // namespace telvora
