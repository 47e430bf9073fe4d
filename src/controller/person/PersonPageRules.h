#pragma once

#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/PersonDetailModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace telvora::person_page {

// What the person page (and the title page's cast row) shows of a person:
// labels, facts, the biography and the credit cards' texts. Pure functions of
// the loaded record and the fallbacks the title page passed.

// An image address the page may load: http or https with a host. Anything
// else the server might send (file:, qrc:, data:, a bare path) is none, so
// the picture falls back instead of reading a local or bundled file.
std::optional<QString> loadableImageUrl(const std::optional<QString> &url);

// The department as the page names it: the known TMDB departments in
// Portuguese, any other text trimmed as it stands, "Pessoa" for none.
QString departmentLabel(const std::optional<QString> &department);

// The year of a birthday that begins with four digits, else none.
std::optional<QString> birthYear(const std::optional<QString> &birthday);
// The birthday pill: the year when there is one, else the whole text; none
// without a birthday.
std::optional<QString> birthdayText(const std::optional<QString> &birthday);

// The person's biography trimmed, else the queued or the plain fallback.
QString biography(const std::optional<PersonModel> &person, bool queued);

// "Direcao", "Criacao", "Equipe tecnica" or "Elenco" (any other role).
QString roleLabel(const QString &role);
// A credit's second line: the character, else the job, else the role's label.
QString creditRoleText(const std::optional<QString> &character, const std::optional<QString> &job,
                       const QString &role);

// The record's person's name (also an empty one), else the fallback.
QString shownName(const PersonDetailModel &detail, const QString &fallbackName);
// The person's picture, else the primary (or first) of the record's images
// (public address before the remote one), else the fallback; loadable
// addresses only at every step.
std::optional<QString> shownImage(const PersonDetailModel &detail, const std::optional<QString> &fallbackUrl);

// The first three other names, joined by "  |  "; empty with none.
QString alsoKnownAsLine(const QStringList &names);

// One fact of the hero.
struct MetaPill {
    QString icon;
    QString text;
    QString tooltip;
    bool operator==(const MetaPill &) const = default;
};
// Birth year, place of birth, popularity, and "Atualizando" while queued.
QList<MetaPill> metaPills(const std::optional<PersonModel> &person, bool queued);

// The TMDB credits' empty text.
QString tmdbEmptyText(bool queued);

// The extra line of a credit in the library (its year) and of a TMDB credit
// (year and "Serie" or "Filme").
QString localCreditExtra(const CatalogItemModel &item);
QString tmdbCreditExtra(const PersonTmdbCreditModel &credit);
// A rating to one decimal; empty for none.
QString ratingText(const std::optional<double> &rating);

// The title page's cast row: the contributors cast, directing or creating, in
// list order, at most castRowLimit.
inline constexpr int castRowLimit = 24;
QList<ContentContributorModel> castPeople(const QList<ContentContributorModel> &contributors);
// A cast card opens the person page only with a TMDB id of at least 1.
bool opensPersonPage(const ContentContributorModel &contributor);
// A similar title's second line: its year and category name, " - " between.
QString similarLine(const CatalogItemModel &item);

} // namespace telvora::person_page
