#pragma once

#include "service/probe/OnboardingM3uProbeResult.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace telvora {

// Time limits of each read the probe makes, and the size cap of a panel's
// answer. Tests shorten them.
struct OnboardingM3uProbeLimits {
    std::chrono::milliseconds connect{8000};   // to open the request
    std::chrono::milliseconds head{12000};     // then until the answer's head
    std::chrono::milliseconds bodyIdle{12000}; // between two pieces of the body
    std::chrono::milliseconds whole{20000};    // one read, from its request to the last byte taken
    qint64 maxPanelBytes = 4 * 1024 * 1024;    // one answer of the panel
};

// Checks a playlist link before it goes to the server's import: that it is an
// http(s) address, and that it answers either as a panel that knows the
// link's user (player_api.php) or as an M3U list (the start of it is read).
// Talks to the user's playlist server only, keeps no state and logs nothing
// (the links carry credentials). A probe copies what it needs before its
// first wait, so it may outlive the service that started it.
class OnboardingM3uProbeService
{
public:
    // The M3U probe reads until the decoded text passes this many UTF-16
    // code units (after the piece that passes it), then drops the connection.
    static constexpr qsizetype m3uReadUnits = m3u_probe::ListStart::readUnits;

    explicit OnboardingM3uProbeService(OnboardingM3uProbeLimits limits = {});

    // The verdict on the link as typed. Never throws: every problem is a
    // verdict. Reads strictly one after another: at most four panel reads,
    // then perhaps one of the list.
    QCoro::Task<OnboardingM3uProbeResult> probe(QString link) const;

    using QueryParameters = QList<QPair<QString, QString>>;

    // `uri` with the last segment of its path replaced by `fileName` (or
    // `fileName` appended when that segment is empty) and its query replaced
    // by `query`, each name and value fully percent-encoded; scheme, user
    // info, host, port and fragment stay.
    static QUrl _replaceFileName(const QUrl &uri, const QString &fileName, const QueryParameters &query);
    // A panel value as a whole number: its text form parsed as a decimal
    // integer, none when that does not parse.
    static std::optional<qint64> _intValue(const QJsonValue &value);
    // A panel value as an expiry: the whole number as seconds since
    // 1970-01-01 UTC when above 0, in local time; none otherwise.
    static std::optional<QDateTime> _unixDate(const QJsonValue &value);

private:
    struct CategoryCounts {
        std::optional<qint64> live;
        std::optional<qint64> vod;
        std::optional<qint64> series;
    };

    // The body of a whole 2xx answer; none for anything else.
    static QCoro::Task<std::optional<QByteArray>> _readBody(QUrl address, OnboardingM3uProbeLimits limits);
    static QCoro::Task<std::optional<OnboardingM3uProbeResult>> _probeXtream(QUrl uri, QString username,
                                                                             QString password,
                                                                             OnboardingM3uProbeLimits limits);
    static QCoro::Task<CategoryCounts> _readXtreamCategoryCounts(QUrl uri, QString username, QString password,
                                                                 OnboardingM3uProbeLimits limits);
    static QCoro::Task<std::optional<qint64>> _readCategoryCount(QUrl uri, QString username, QString password,
                                                                 QString action,
                                                                 OnboardingM3uProbeLimits limits);
    static QCoro::Task<OnboardingM3uProbeResult> _probeM3u(QUrl uri, OnboardingM3uProbeLimits limits);

    OnboardingM3uProbeLimits m_limits;
};

} // namespace telvora
