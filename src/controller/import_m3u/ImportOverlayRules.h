#pragma once

#include "model/import/ImportJobModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the import panel over the home shows, derived from the panel's state
// and its ImportController in one pass, and the texts it writes. Pure; the
// ImportRecoveryOverlayController holds the state and the timers. QML
// reaches the enums as ImportOverlayRules.<value>.
namespace telvora::import_overlay {
Q_NAMESPACE
QML_NAMED_ELEMENT(ImportOverlayRules)

// The header's badge. The manual look has a static tile; the others are
// the ring of the onboarding look.
enum class Badge { Manual, PreparingRing, FinishedRing, CountdownRing, SpinningRing };
Q_ENUM_NS(Badge)
// The status card's tint.
enum class StatusTone { Running, Finished, Failed };
Q_ENUM_NS(StatusTone)
// What the onboarding look's button does (first match wins).
enum class OnboardingAction { explore, resume, hide, wait };

inline constexpr int countdownStartSeconds = 10;
inline constexpr int preparationStartSeconds = 5;

struct StatusRow {
    QString label;
    QString value;
    bool operator==(const StatusRow &) const = default;
};

// The panel's state the display is derived from.
struct Inputs {
    // Recovery mode, else manual.
    bool recovery = false;
    // The ImportController's job, else the job the home handed over.
    std::optional<ImportJobModel> shownJob;
    // The ImportController: a call on its way; a job id known but not read
    // yet (its first read failed or found nothing); its error text.
    bool busy = false;
    bool unreadJob = false;
    QString errorText;
    int countdownSeconds = countdownStartSeconds;
    int preparationSeconds = preparationStartSeconds;
    bool autoRecoveryStarted = false;
    bool preparingCatalog = false;
    bool catalogPrepared = false;
};

// What the panel shows.
struct Display {
    int countdownSeconds = countdownStartSeconds;
    int preparationSeconds = preparationStartSeconds;
    bool autoRecoveryStarted = false;
    bool preparingCatalog = false;
    bool catalogPrepared = false;

    std::optional<ImportJobModel> shownJob;
    bool busy = false;
    bool running = false;
    bool reimportAllowed = true;
    bool onboardingLook = false;
    bool countdownActive = false;
    bool hidingAllowed = true;

    QString headerTitle;
    QString headerSubtitle;
    Badge badge = Badge::Manual;
    QString badgeIcon;
    // The ring's fill, 0..1 (a determinate ring only).
    double ringValue = 0;
    // The seconds inside the countdown ring, empty otherwise.
    QString badgeSeconds;

    bool linkFieldEnabled = true;
    bool reimportEnabled = true;
    QString blockedReimportText;
    QString errorText;

    StatusTone statusTone = StatusTone::Running;
    QString statusIcon;
    QString statusTitle;
    QList<StatusRow> statusRows;

    bool preparationVisible = false;
    QString preparationText;
    double preparationProgress = 0;

    bool manualResumeVisible = false;
    bool manualResumeEnabled = false;
    OnboardingAction onboardingAction = OnboardingAction::wait;
    QString onboardingButtonText;
    bool onboardingButtonEnabled = false;

    bool operator==(const Display &) const = default;
};

// A recovery counts down before any resume while it has no job or a failed
// one.
bool countdownActive(const Inputs &in);
// Not while the countdown still counts, nor during the catalog's
// preparation.
bool hidingAllowed(const Inputs &in);
Display derive(const Inputs &in);

// A job's date as DD/MM/YYYY HH:MM in local time; none when absent, blank
// or unreadable.
std::optional<QString> jobDateText(const std::optional<QString> &text);
QString blockedReimportTextFor(const ImportJobModel &job);
// The "Status" row's value, by the lower-cased status.
QString statusLabel(const QString &status);
QString statusTitleFor(const ImportJobModel &job);
QList<StatusRow> statusRowsFor(const ImportJobModel &job, bool manualLook);

} // namespace telvora::import_overlay
