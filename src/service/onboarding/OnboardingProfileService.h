#pragma once

#include "model/AuthSessionModel.h"
#include "model/ProfileModel.h"
#include "service/api/ApiService.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

namespace telvora {

// The outcome of one profile change: the new session, already stored, and
// the account's profile limit.
struct OnboardingProfileMutationResult {
    AuthSessionModel session;
    int maxProfiles = 5;
};

// Creates, renames and deletes the account's profiles during the first run.
// Holds only its gateway client. Each call sends the current session's access
// token; without a current session it fails at once with "Sessao expirada."
// and sends nothing. Virtual so that screen tests can answer in the
// backend's place.
class OnboardingProfileService
{
public:
    static constexpr int defaultMaxProfiles = 5;

    OnboardingProfileService();
    explicit OnboardingProfileService(ApiService api);
    virtual ~OnboardingProfileService() = default;

    virtual QCoro::Task<OnboardingProfileMutationResult> createProfile(QString name) const;
    virtual QCoro::Task<OnboardingProfileMutationResult> updateProfile(ProfileModel profile, QString name) const;
    virtual QCoro::Task<OnboardingProfileMutationResult> deleteProfile(ProfileModel profile) const;

    // The session after a change: `current` with the answer's profiles, the
    // kind recomputed from the refresh token, and the selected profile kept
    // only while a profile with its id is still listed. Throws ParseError for
    // an answer without a valid "profiles" list.
    static OnboardingProfileMutationResult _profileMutation(const AuthSessionModel &current,
                                                            const QJsonObject &dados, const QString &endpoint);

private:
    QCoro::Task<OnboardingProfileMutationResult> _mutate(QString endpoint, OrderedJson parameters) const;

    ApiService m_api;
};

} // namespace telvora
