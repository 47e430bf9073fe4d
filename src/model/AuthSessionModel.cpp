/*
 * Converts the whole session to and from JSON and makes changed copies of it. Reading passes the
 * nested objects to AccountModel and ProfileModel, and writing calls their toJson(), so each model
 * owns its own keys. A ParseError from a required part leaves fromJson() without a result.
 */
#include "model/AuthSessionModel.h"

#include "model/JsonReader.h"

#include <QVariant>

namespace telvora {

AuthSessionModel AuthSessionModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("AuthSessionModel"));
    AuthSessionModel m;
    m.accessToken = r.stringOr(QStringLiteral("access_token"));
    m.refreshToken = r.stringOr(QStringLiteral("refresh_token"));
    m.expiresIn = r.intOr(QStringLiteral("expires_in"), 0);
    // The account is required: missing, null or not an object, it throws.
    m.account = AccountModel::fromJson(r.requiredObject(QStringLiteral("account")));
    m.profiles = r.objectList<ProfileModel>(QStringLiteral("profiles"), &ProfileModel::fromJson);
    // Needs the refresh token read above. Without a stored kind, an empty token means guest and a
    // filled one subscriber; a stored kind wins even if it disagrees with the token.
    m.sessionKind = r.stringOr(QStringLiteral("session_kind"), m.refreshToken.isEmpty() ? guest : subscriber);
    // Absent or null leaves no profile chosen; a value of another type throws.
    if (const auto selected = r.optionalObject(QStringLiteral("selected_profile")))
        m.selectedProfile = ProfileModel::fromJson(*selected);
    return m;
}

OrderedJson AuthSessionModel::toJson() const
{
    OrderedJson list = OrderedJson::array();
    // Keeps the order of the list; no profiles gives an empty array, not null.
    for (const ProfileModel &p : profiles)
        list.push(p.toJson());
    return OrderedJson::object({
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("account"), account.toJson()},
        {QStringLiteral("profiles"), list},
        {QStringLiteral("session_kind"), sessionKind},
        {QStringLiteral("selected_profile"), selectedProfile ? selectedProfile->toJson() : OrderedJson()},
    });
}

// The fields are replaced independently: a new refresh token does not work out the session kind
// again, so a caller changing one must set the other too. A set but empty text still replaces the
// old one.
AuthSessionModel AuthSessionModel::copyWith(const Changes &changes) const
{
    AuthSessionModel copy = *this;
    if (changes.accessToken)
        copy.accessToken = *changes.accessToken;
    if (changes.account)
        copy.account = *changes.account;
    if (changes.expiresIn)
        copy.expiresIn = *changes.expiresIn;
    if (changes.profiles)
        copy.profiles = *changes.profiles;
    if (changes.refreshToken)
        copy.refreshToken = *changes.refreshToken;
    if (changes.sessionKind)
        copy.sessionKind = *changes.sessionKind;
    if (changes.clearSelectedProfile)
        copy.selectedProfile.reset();
    else if (changes.selectedProfile)
        copy.selectedProfile = *changes.selectedProfile;
    return copy;
}

QVariantList AuthSessionModel::profileList() const
{
    // QML gets each profile wrapped in a QVariant, as copies that do not write back to the
    // session.
    QVariantList out;
    out.reserve(profiles.size());
    for (const ProfileModel &p : profiles)
        out.append(QVariant::fromValue(p));
    return out;
}

} // namespace telvora
