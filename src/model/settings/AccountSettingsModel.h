#pragma once

#include "model/AccountModel.h"
#include "model/ProfileModel.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace telvora {

// What the settings read of an account: its data, its profiles in the order
// received, its profile quota and the profile the access token chose.
struct AccountSettingsModel {
    static constexpr int defaultMaxProfiles = 5;

    AccountModel account;
    QList<ProfileModel> profiles;
    int maxProfiles = defaultMaxProfiles;
    std::optional<qint64> selectedProfileId;

    // From the answer's `dados`: `account` a required object, `profiles`
    // empty when missing or null, `max_profiles` 5 when missing or null (a
    // real number is truncated), `selected_profile_id` none when missing or
    // null. Throws ParseError.
    static AccountSettingsModel fromJson(const QJsonObject &dados);

    bool operator==(const AccountSettingsModel &other) const = default;
};

// The answer of a profile creation, change or deletion: the account's whole
// profile list after it, and the quota.
struct ProfileMutationResult {
    QList<ProfileModel> profiles;
    int maxProfiles = AccountSettingsModel::defaultMaxProfiles;

    // `profiles` must be a list of objects: an answer without it (or with
    // anything else in its place) is refused rather than read as an account
    // with no profiles. Throws ParseError.
    static ProfileMutationResult fromJson(const QJsonObject &dados);

    bool operator==(const ProfileMutationResult &other) const = default;
};

} // namespace telvora
