/*
 * Each public call only picks an endpoint and its parameters; _mutate does the rest for all three.
 * It takes the current session and its generation from the shared SessaoService, posts the change,
 * lets _profileMutation build the next session from the answer, and stores that session only if
 * the generation still holds. A result therefore reaches the caller only after its session was
 * saved.
 */
#include "service/onboarding/OnboardingProfileService.h"

#include "model/JsonReader.h"
#include "service/api/ApiException.h"
#include "service/session/SessaoService.h"

#include <algorithm>

namespace telvora {

namespace {

const QString file = QStringLiteral("auth_service_v1.php");
const QString sessionExpired = QStringLiteral("Sessao expirada.");

OrderedJson nameParams(const QString &name)
{
    return OrderedJson::object({{QStringLiteral("name"), name}});
}

OrderedJson updateParams(qint64 profileId, const QString &name)
{
    return OrderedJson::object({{QStringLiteral("profile_id"), profileId}, {QStringLiteral("name"), name}});
}

OrderedJson profileParams(qint64 profileId)
{
    return OrderedJson::object({{QStringLiteral("profile_id"), profileId}});
}

} // namespace

OnboardingProfileService::OnboardingProfileService()
    : m_api(ApiService::forFile(file))
{
}

OnboardingProfileService::OnboardingProfileService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<OnboardingProfileMutationResult> OnboardingProfileService::createProfile(QString name) const
{
    return _mutate(QStringLiteral("player_perfil_criar"), nameParams(name));
}

QCoro::Task<OnboardingProfileMutationResult> OnboardingProfileService::updateProfile(ProfileModel profile,
                                                                                     QString name) const
{
    return _mutate(QStringLiteral("player_perfil_atualizar"), updateParams(profile.id, name));
}

QCoro::Task<OnboardingProfileMutationResult> OnboardingProfileService::deleteProfile(ProfileModel profile) const
{
    return _mutate(QStringLiteral("player_perfil_excluir"), profileParams(profile.id));
}

QCoro::Task<OnboardingProfileMutationResult> OnboardingProfileService::_mutate(QString endpoint,
                                                                               OrderedJson parameters) const
{
    // The client is copied before the first suspension and no member is read after it, so the rest
    // of the call does not depend on this object.
    const ApiService api = m_api;
    SessaoService &store = SessaoService::instance();
    const std::optional<AuthSessionModel> current = store.session();
    if (!current)
        throw ApiException(sessionExpired);
    // Must be read before the request goes out: taken after the await, it would already include a
    // sign-out made meanwhile and the check in saveIfCurrent would pass.
    const quint64 generation = store.generation();
    const QJsonObject dados = co_await api.post(endpoint, std::move(parameters), current->accessToken);
    OnboardingProfileMutationResult result = _profileMutation(*current, dados, endpoint);
    // A sign-out while the request ran wins: its answer must not store the
    // session again.
    const bool saved = co_await SessaoService::instance().saveIfCurrent(result.session, generation);
    // The change has already been answered by the server here; only the local session is given up,
    // and the caller sees the same error as when there was no session at the start.
    if (!saved)
        throw ApiException(sessionExpired);
    co_return result;
}

// Works on its arguments alone and stores nothing; the profiles come wholly from the answer, not
// from editing the current list.
OnboardingProfileMutationResult OnboardingProfileService::_profileMutation(const AuthSessionModel &current,
                                                                           const QJsonObject &dados,
                                                                           const QString &endpoint)
{
    const JsonReader r(dados, endpoint);
    const QList<ProfileModel> profiles =
        r.requiredObjectList<ProfileModel>(QStringLiteral("profiles"), &ProfileModel::fromJson);
    const qint64 maxProfiles = r.intOr(QStringLiteral("max_profiles"), defaultMaxProfiles);

    AuthSessionModel::Changes changes;
    changes.profiles = profiles;
    changes.sessionKind = current.refreshToken.isEmpty() ? AuthSessionModel::guest : AuthSessionModel::subscriber;
    // Stays false when no profile was selected. With profile 7 selected and an answer listing 3
    // and 9, it is false too and the selection is cleared; if 7 is listed, the selection stays.
    bool selectedStays = false;
    if (current.selectedProfile) {
        for (const ProfileModel &p : profiles)
            selectedStays = selectedStays || p.id == current.selectedProfile->id;
    }
    changes.clearSelectedProfile = !selectedStays;
    // The limit is clamped while still 64 bits wide, so the narrowing to int cannot change it:
    // 5000 becomes 1000 and -1 becomes 0.
    return {current.copyWith(changes), static_cast<int>(std::clamp<qint64>(maxProfiles, 0, 1000))};
}

} // namespace telvora
