/*
 * Chooses the pictures and people to show and formats the texts around them, with fallbacks where
 * a record lacks a value. The functions keep no state between calls and build on one another:
 * shownImage passes its candidates through loadableImageUrl, metaPills takes its year from
 * birthdayText and birthYear, and creditRoleText ends in roleLabel. Absence is passed on as
 * nullopt or empty text, not as an error.
 */
#include "controller/person/PersonPageRules.h"

#include <QHash>
#include <QUrl>

#include <algorithm>

namespace telvora::person_page {

namespace {

// Text of spaces alone counts as missing. The trimming is for the test; callers go on to use the
// original text.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

std::optional<QString> loadableImageUrl(const std::optional<QString> &url)
{
    if (!url)
        return std::nullopt;
    // StrictMode makes malformed text invalid, where QUrl's default mode would try to repair it.
    const QUrl parsed(url->trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QString departmentLabel(const std::optional<QString> &department)
{
    // Built on the first call and reused afterwards. Keys match by exact case, so "Acting" gives
    // "Atuacao" while "acting" is shown unchanged.
    static const QHash<QString, QString> labels{
        {QStringLiteral("Acting"), QStringLiteral("Atuacao")},
        {QStringLiteral("Directing"), QStringLiteral("Direcao")},
        {QStringLiteral("Writing"), QStringLiteral("Roteiro")},
        {QStringLiteral("Production"), QStringLiteral("Producao")},
        {QStringLiteral("Sound"), QStringLiteral("Som")},
        {QStringLiteral("Camera"), QStringLiteral("Fotografia")},
        {QStringLiteral("Editing"), QStringLiteral("Edicao")},
        {QStringLiteral("Art"), QStringLiteral("Arte")},
        {QStringLiteral("Costume & Make-Up"), QStringLiteral("Figurino e maquiagem")},
        {QStringLiteral("Visual Effects"), QStringLiteral("Efeitos visuais")},
        {QStringLiteral("Crew"), QStringLiteral("Equipe tecnica")},
    };
    const QString text = department.value_or(QString()).trimmed();
    if (text.isEmpty())
        return QStringLiteral("Pessoa");
    // The second argument is the default, so a department missing from the table appears as its
    // own trimmed text.
    return labels.value(text, text);
}

std::optional<QString> birthYear(const std::optional<QString> &birthday)
{
    // "1975-03-02" gives "1975"; "19" is too short and "c. 1975" does not begin with digits, so
    // both give none.
    if (!birthday || birthday->size() < 4)
        return std::nullopt;
    const QString year = birthday->left(4);
    const bool digits = std::all_of(year.cbegin(), year.cend(),
                                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    return digits ? std::optional<QString>(year) : std::nullopt;
}

std::optional<QString> birthdayText(const std::optional<QString> &birthday)
{
    if (!hasText(birthday))
        return std::nullopt;
    const std::optional<QString> year = birthYear(birthday);
    // Text without a leading year is still shown: "c. 1950" comes back whole.
    return year ? year : birthday;
}

QString biography(const std::optional<PersonModel> &person, bool queued)
{
    // A missing person, a missing biography and a blank one all become empty text here. A real
    // biography wins even while the record is queued.
    const QString text = person ? person->biography.value_or(QString()).trimmed() : QString();
    if (!text.isEmpty())
        return text;
    if (queued)
        return QStringLiteral(
            "A ficha desta pessoa esta sendo enriquecida em segundo plano. As participacoes "
            "locais ja podem ser navegadas enquanto os dados do TMDb chegam.");
    return QStringLiteral("Biografia ainda nao disponivel.");
}

QString roleLabel(const QString &role)
{
    if (role == QLatin1String("director"))
        return QStringLiteral("Direcao");
    if (role == QLatin1String("creator"))
        return QStringLiteral("Criacao");
    if (role == QLatin1String("crew"))
        return QStringLiteral("Equipe tecnica");
    return QStringLiteral("Elenco");
}

QString creditRoleText(const std::optional<QString> &character, const std::optional<QString> &job,
                       const QString &role)
{
    // A blank character does not hide the job: character " " with job "Editor" gives "Editor".
    if (hasText(character))
        return *character;
    if (hasText(job))
        return *job;
    return roleLabel(role);
}

QString shownName(const PersonDetailModel &detail, const QString &fallbackName)
{
    return detail.person ? detail.person->name : fallbackName;
}

std::optional<QString> shownImage(const PersonDetailModel &detail, const std::optional<QString> &fallbackUrl)
{
    if (detail.person) {
        // An unloadable profile address does not end the search; it goes on to the record's
        // images.
        if (const auto own = loadableImageUrl(detail.person->profileUrl))
            return own;
    }
    if (!detail.images.isEmpty()) {
        // Just one image is considered: the first marked primary, or else the first in the list.
        // If neither of its addresses is loadable, the other images are not tried and the fallback
        // is next. The isEmpty test above is what makes first() valid.
        const auto primary = std::find_if(detail.images.cbegin(), detail.images.cend(),
                                          [](const PersonImageModel &image) { return image.isPrimary; });
        const PersonImageModel &image = primary != detail.images.cend() ? *primary : detail.images.first();
        if (const auto shown = loadableImageUrl(image.publicUrl))
            return shown;
        if (const auto shown = loadableImageUrl(image.remoteUrl))
            return shown;
    }
    return loadableImageUrl(fallbackUrl);
}

QString alsoKnownAsLine(const QStringList &names)
{
    // mid stops at the end of a shorter list, so one or two names need no special case.
    return names.mid(0, 3).join(QStringLiteral("  |  "));
}

QList<MetaPill> metaPills(const std::optional<PersonModel> &person, bool queued)
{
    QList<MetaPill> pills;
    if (person) {
        if (const auto birthday = birthdayText(person->birthday))
            pills.append({QStringLiteral("cake"), *birthday, QStringLiteral("Ano de nascimento")});
        if (hasText(person->placeOfBirth))
            pills.append(
                {QStringLiteral("place"), *person->placeOfBirth, QStringLiteral("Local de nascimento")});
        // Presence is tested, not size, so a popularity of 0 still gives a pill reading "0.0", and
        // 12.34 reads "12.3".
        if (person->popularity)
            pills.append({QStringLiteral("trending_up"), QString::number(*person->popularity, 'f', 1),
                          QStringLiteral("Popularidade no TMDb")});
    }
    // Outside the person block, so a queued record that has no person yet still shows this pill.
    if (queued)
        pills.append({QStringLiteral("sync"), QStringLiteral("Atualizando"),
                      QStringLiteral("Atualizacao em segundo plano")});
    return pills;
}

QString tmdbEmptyText(bool queued)
{
    return queued ? QStringLiteral("A filmografia esta sendo atualizada em segundo plano.")
                  : QStringLiteral("O TMDb ainda nao retornou participacoes para esta pessoa.");
}

QString localCreditExtra(const CatalogItemModel &item)
{
    return item.releaseYear ? QString::number(*item.releaseYear) : QString();
}

QString tmdbCreditExtra(const PersonTmdbCreditModel &credit)
{
    // Any media type other than exactly "tv" counts as a film. A series from 2019 reads "2019  |
    // Serie", and without a year just "Serie".
    const QString kind = credit.mediaType == QLatin1String("tv") ? QStringLiteral("Serie")
                                                                 : QStringLiteral("Filme");
    if (!credit.releaseYear)
        return kind;
    return QString::number(*credit.releaseYear) + QStringLiteral("  |  ") + kind;
}

QString ratingText(const std::optional<double> &rating)
{
    return rating ? QString::number(*rating, 'f', 1) : QString();
}

QList<ContentContributorModel> castPeople(const QList<ContentContributorModel> &contributors)
{
    QList<ContentContributorModel> people;
    for (const ContentContributorModel &c : contributors) {
        // The limit counts accepted people, so contributors skipped for their role do not use up
        // places.
        if (people.size() >= castRowLimit)
            break;
        if (c.role == QLatin1String("cast") || c.role == QLatin1String("director")
            || c.role == QLatin1String("creator"))
            people.append(c);
    }
    return people;
}

bool opensPersonPage(const ContentContributorModel &contributor)
{
    // A missing id counts as 0 and fails the test just as a zero or negative one does.
    return contributor.entityTmdbId.value_or(0) >= 1;
}

QString similarLine(const CatalogItemModel &item)
{
    // Joining a list avoids a stray separator: a category "Drama" without a year gives "Drama",
    // not " - Drama".
    QStringList parts;
    if (item.releaseYear)
        parts.append(QString::number(*item.releaseYear));
    if (item.categoryName && !item.categoryName->isEmpty())
        parts.append(*item.categoryName);
    return parts.join(QStringLiteral(" - "));
}

} // namespace telvora::person_page
