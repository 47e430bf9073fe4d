#pragma once

#include "model/AuthSessionModel.h"
#include "model/trakt/TraktModels.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace telvora::trakt_view {

// The selected profile's name, or "perfil atual" without one.
QString profileName(const AuthSessionModel &session);

// The header card's two lines.
QString headerTitle(bool linked);
QString headerSubtitle(bool linked, const QString &profileName, const QString &username);

QString importCardText(const std::optional<TraktImportJobModel> &job);
QString reviewCardText(const std::optional<TraktImportJobModel> &job,
                       const std::optional<TraktReconciliationPageModel> &page);
// "first-last de total".
QString rangeText(const TraktReconciliationPageModel &page);
// The last page that holds rows (1 with none).
qint64 lastPage(const TraktReconciliationPageModel &page);

QString localDetails(const TraktReconciliationLocalModel &local);
QString candidateDetails(const TraktReconciliationCandidateModel &candidate);

QString pageSentMessage(qint64 sent, qint64 failed);

// The activation page may be opened: a non-empty http or https address.
std::optional<QUrl> openableVerificationUrl(const QString &address);

} // namespace telvora::trakt_view
