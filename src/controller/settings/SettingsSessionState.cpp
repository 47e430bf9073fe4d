/*
 * Carries a change's answer into the shared session and then into storage. The coroutines own
 * their state and request, so they can finish after the tab that began them.
 */
#include "controller/settings/SettingsSessionState.h"

#include "service/api/ApiException.h"
#include "service/session/SessaoService.h"
#include "service/settings/AccountSettingsService.h"

#include <utility>

namespace telvora::settings_session {

namespace {

const QString sessionExpired = QStringLiteral("Sessao expirada.");

} // namespace

QCoro::Task<AccountModel> storeAccountChange(std::shared_ptr<SettingsSessionState> state,
                                             QCoro::Task<AccountModel> request, quint64 generation)
{
    AccountModel account = co_await std::move(request);
    // Built from the session as it is after the wait, so changes made meanwhile are kept.
    AuthSessionModel next = account_settings::withAccount(state->session, account);
    state->session = next;
    const bool saved = co_await SessaoService::instance().saveIfCurrent(std::move(next), generation);
    // Reaches the awaiting caller as a failure, in place of the account.
    if (!saved)
        throw ApiException(sessionExpired);
    co_return account;
}

QCoro::Task<ProfileMutationResult> storeProfileChange(std::shared_ptr<SettingsSessionState> state,
                                                      QCoro::Task<ProfileMutationResult> request,
                                                      quint64 generation)
{
    ProfileMutationResult result = co_await std::move(request);
    state->profileQuota = result.maxProfiles;
    AuthSessionModel next = account_settings::withProfiles(state->session, result);
    state->session = next;
    const bool saved = co_await SessaoService::instance().saveIfCurrent(next, generation);
    if (!saved)
        throw ApiException(sessionExpired);
    // Called only after a successful save. The copy keeps the callback alive should the call
    // itself replace onSessionChanged.
    const auto listener = state->onSessionChanged;
    if (listener)
        listener(next);
    co_return result;
}

} // namespace telvora::settings_session
