/*
 * Converts a profile from and to JSON and derives the avatar address that may be drawn. Both
 * identifiers must be present or parsing throws, while a missing name becomes empty text.
 */
#include "model/ProfileModel.h"

#include "model/ImageUrl.h"
#include "model/JsonReader.h"

namespace telvora {

ProfileModel ProfileModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("ProfileModel"));
    ProfileModel m;
    m.id = r.requiredInt(QStringLiteral("id"));
    m.accountId = r.requiredInt(QStringLiteral("account_id"));
    m.name = r.stringOr(QStringLiteral("name"));
    m.avatarUrl = r.optionalString(QStringLiteral("avatar_url"));
    return m;
}

QUrl ProfileModel::displayAvatarUrl() const
{
    return avatarUrl ? displayImageUrl(*avatarUrl) : QUrl();
}

OrderedJson ProfileModel::toJson() const
{
    return OrderedJson::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("account_id"), accountId},
        {QStringLiteral("name"), name},
        {QStringLiteral("avatar_url"), avatarUrl ? OrderedJson(*avatarUrl) : OrderedJson()},
    });
}

} // namespace telvora
