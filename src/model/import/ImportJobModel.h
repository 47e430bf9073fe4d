#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace telvora {

// The server-side job that imports the account's playlist, as the client reads
// it. A job ends only with the status "finished" or "failed" (exact
// comparison); every other status, known or not, means it is still running.
struct ImportJobModel {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString originContext MEMBER originContext)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(qint64 importedCount MEMBER importedCount)
    Q_PROPERTY(qint64 movieCount MEMBER movieCount)
    Q_PROPERTY(qint64 seriesCount MEMBER seriesCount)
    Q_PROPERTY(qint64 liveCount MEMBER liveCount)
    Q_PROPERTY(qint64 estimatedItems MEMBER estimatedItems)
    Q_PROPERTY(QString progressMessage READ progressMessageText)
    Q_PROPERTY(bool isFinished READ isFinished)
    Q_PROPERTY(bool isFailed READ isFailed)

public:
    // Origins the client sends when it starts or resumes an import.
    static constexpr QLatin1String originOnboardingInitial{"onboarding_initial"};
    static constexpr QLatin1String originOnboardingRecovery{"onboarding_recovery"};
    static constexpr QLatin1String originOnboardingAutoRecovery{"onboarding_auto_recovery"};
    static constexpr QLatin1String originManualReimport{"manual_reimport"};
    static constexpr QLatin1String originManualRecovery{"manual_recovery"};

    qint64 id = 0;
    QString originContext{originManualReimport};
    QString status;
    std::optional<QString> sourceUrl;
    qint64 importedCount = 0;
    qint64 movieCount = 0;
    qint64 seriesCount = 0;
    qint64 liveCount = 0;
    qint64 newMovieCount = 0;
    qint64 newSeriesCount = 0;
    qint64 newLiveCount = 0;
    qint64 estimatedItems = 0;
    std::optional<qint64> queuePosition; // 0 is a position; none is not shown
    std::optional<QString> progressMessage;
    std::optional<QString> finishedAt;
    std::optional<QString> updatedAt;
    bool recoverable = false;
    // The account's rules for a manual re-import.
    bool manualReimportAllowed = true;
    qint64 intervalDays = 7;
    std::optional<QString> nextAllowedAt;

    static ImportJobModel fromJson(const QJsonObject &json);

    bool isFinished() const { return status == QLatin1String("finished"); }
    bool isFailed() const { return status == QLatin1String("failed"); }
    bool isManualReimport() const { return originContext == originManualReimport; }
    // The job is the account's first import, started or resumed by the
    // onboarding or by its recovery.
    bool isOnboarding() const { return isOnboardingOrigin(originContext); }
    static bool isOnboardingOrigin(const QString &origin);

    bool operator==(const ImportJobModel &other) const = default;

private:
    QString progressMessageText() const { return progressMessage.value_or(QString()); }
};

} // namespace telvora
