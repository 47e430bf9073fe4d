#include "model/settings/AccountSettingsModel.h"

#include "model/JsonReader.h"

#include <algorithm>

namespace telvora {

namespace {

// The quota as the screens count with it; a server never sends more than a
// handful, so anything outside an int is cut to the nearest end.
int quotaOf(const JsonReader &r)
{
    const qint64 value = r.intOr(QStringLiteral("max_profiles"), AccountSettingsModel::defaultMaxProfiles);
    return static_cast<int>(std::clamp<qint64>(value, 0, 1000));
}

} // namespace

AccountSettingsModel AccountSettingsModel::fromJson(const QJsonObject &dados)
{
    const JsonReader r(dados, QStringLiteral("AccountSettingsModel"));
    AccountSettingsModel m;
    m.account = AccountModel::fromJson(r.requiredObject(QStringLiteral("account")));
    m.profiles = r.objectList<ProfileModel>(QStringLiteral("profiles"), &ProfileModel::fromJson);
    m.maxProfiles = quotaOf(r);
    m.selectedProfileId = r.optionalInt(QStringLiteral("selected_profile_id"));
    return m;
}

ProfileMutationResult ProfileMutationResult::fromJson(const QJsonObject &dados)
{
    const JsonReader r(dados, QStringLiteral("ProfileMutationResult"));
    ProfileMutationResult m;
    m.profiles = r.requiredObjectList<ProfileModel>(QStringLiteral("profiles"), &ProfileModel::fromJson);
    m.maxProfiles = quotaOf(r);
    return m;
}

} // namespace telvora
