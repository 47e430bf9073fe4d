/*
 * Parses the person page's answer into the person, their images and two separate credit lists.
 * PersonDetailModel::fromJson is the entry point and passes each nested object to the parser of
 * its own type. Several keys that no field keeps are still read, so that their presence or type is
 * checked. Alternative names may be any JSON value and become text through asText.
 */
#include "model/catalog/PersonDetailModel.h"

#include "model/ImageUrl.h"
#include "model/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace telvora {

namespace {

// The names arrive as a list of any JSON values; each becomes its text.
QString asText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A whole number below 2^53 in size prints as an integer, so 1990 gives "1990" with no
        // fraction or exponent. The bound also keeps the cast within the range of qint64; from
        // there on, doubles no longer hold every integer exactly.
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(d));
        // Fractions and larger numbers get the fewest digits that still read back as the same
        // double: 1.5 gives "1.5".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects become their JSON text on one line. Even an empty one gives "[]" or "{}",
    // which is not blank and so stays in the list.
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QString(); // no name: dropped as blank
}

} // namespace

PersonModel PersonModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PersonModel"));
    // Both ids must be present although PersonModel has no field for them.
    r.requiredInt(QStringLiteral("id"));
    r.requiredInt(QStringLiteral("tmdb_person_id"));
    r.checkTexts({"deathday", "homepage", "imdb_id", "profile_path", "last_checked_at", "expires_at"});
    r.checkNumbers({"gender"});

    PersonModel m;
    m.name = r.stringOr(QStringLiteral("name"));
    for (const QJsonValue &v : r.arrayOr(QStringLiteral("also_known_as"))) {
        const QString text = asText(v);
        // The trim serves only the test: " Ana " is kept with its spaces. Repeated names are not
        // merged.
        if (!text.trimmed().isEmpty())
            m.alsoKnownAs.append(text);
    }
    m.biography = r.optionalString(QStringLiteral("biography"));
    m.birthday = r.optionalString(QStringLiteral("birthday"));
    m.knownForDepartment = r.optionalString(QStringLiteral("known_for_department"));
    m.placeOfBirth = r.optionalString(QStringLiteral("place_of_birth"));
    m.popularity = r.optionalDouble(QStringLiteral("popularity"));
    m.profileUrl = absoluteUrl(r.optionalString(QStringLiteral("profile_url")));
    return m;
}

PersonImageModel PersonImageModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PersonImageModel"));
    r.requiredInt(QStringLiteral("id"));
    r.checkTexts({"file_path", "selection_source", "status"});
    r.checkNumbers({"width", "height", "aspect_ratio", "vote_average", "vote_count"});

    PersonImageModel m;
    // Both addresses are kept without choosing between them, and nothing here checks that just one
    // image is marked primary.
    m.remoteUrl = absoluteUrl(r.optionalString(QStringLiteral("remote_url")));
    m.publicUrl = absoluteUrl(r.optionalString(QStringLiteral("public_url")));
    m.isPrimary = r.flag(QStringLiteral("is_primary"));
    return m;
}

PersonCatalogCreditModel PersonCatalogCreditModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PersonCatalogCreditModel"));
    r.checkNumbers({"sort_order"});

    PersonCatalogCreditModel m;
    // Required, so a credit of this type comes with a catalog item, unlike PersonTmdbCreditModel,
    // which carries only its own title text.
    m.item = CatalogItemModel::fromJson(r.requiredObject(QStringLiteral("item")));
    m.role = r.stringOr(QStringLiteral("role"));
    m.job = r.optionalString(QStringLiteral("job"));
    m.characterName = r.optionalString(QStringLiteral("character_name"));
    return m;
}

PersonTmdbCreditModel PersonTmdbCreditModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PersonTmdbCreditModel"));
    // Must be present but is not kept, so a parsed credit cannot be matched by its TMDB id later.
    r.requiredInt(QStringLiteral("tmdb_id"));
    r.checkTexts({"original_title", "overview", "backdrop_url", "date"});
    r.checkNumbers({"vote_count", "popularity", "episode_count"});

    PersonTmdbCreditModel m;
    m.mediaType = r.stringOr(QStringLiteral("media_type"));
    m.title = r.stringOr(QStringLiteral("title"));
    m.posterUrl = absoluteUrl(r.optionalString(QStringLiteral("poster_url")));
    m.releaseYear = r.optionalInt(QStringLiteral("release_year"));
    m.rating = r.optionalDouble(QStringLiteral("rating"));
    m.role = r.stringOr(QStringLiteral("role"));
    m.job = r.optionalString(QStringLiteral("job"));
    m.character = r.optionalString(QStringLiteral("character"));
    return m;
}

PersonDetailModel PersonDetailModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("PersonDetailModel"));
    PersonDetailModel m;
    // Anything but an object here means "no person data yet", not a fault.
    const QJsonValue person = r.object().value(QStringLiteral("person"));
    // m.person stays unset when the test fails, so the ids PersonModel requires are not demanded
    // of an answer without a person.
    if (person.isObject())
        m.person = PersonModel::fromJson(person.toObject());
    m.images = r.objectList<PersonImageModel>(QStringLiteral("images"), &PersonImageModel::fromJson);
    // The two credit lists are not merged or compared, so one title can occur in both.
    m.credits = r.objectList<PersonCatalogCreditModel>(QStringLiteral("credits"),
                                                       &PersonCatalogCreditModel::fromJson);
    m.tmdbCredits = r.objectList<PersonTmdbCreditModel>(QStringLiteral("tmdb_credits"),
                                                        &PersonTmdbCreditModel::fromJson);
    m.queued = r.flag(QStringLiteral("queued"));
    return m;
}

} // namespace telvora
