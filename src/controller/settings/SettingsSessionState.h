#pragma once

#include "model/AccountModel.h"
#include "model/AuthSessionModel.h"
#include "model/settings/AccountSettingsModel.h"

#include <QtGlobal>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace telvora {

// What a settings overlay's changes apply to: its current session and the
// account's profile quota, and who hears of each saved profile change. Shared
// between the overlay, its tabs and the requests they started, so that an
// answer that comes after the overlay has closed still patches and stores the
// session (and tells the home, when it is still there) without touching the
// overlay.
struct SettingsSessionState {
    AuthSessionModel session;
    int profileQuota = AccountSettingsModel::defaultMaxProfiles;
    std::function<void(const AuthSessionModel &)> onSessionChanged;
};

namespace settings_session {

// Stores the session of `state` once it has the account `request` returns.
// Runs in a frame of its own, so that it ends (and stores) even when the
// overlay that awaited it has gone. A sign-out since `generation` wins:
// nothing is stored then, and it fails with "Sessao expirada.".
QCoro::Task<AccountModel> storeAccountChange(std::shared_ptr<SettingsSessionState> state,
                                             QCoro::Task<AccountModel> request, quint64 generation);

// Stores the session of `state` with the profiles a change returned, sets
// the quota, and hands the stored session to whoever listens. Like
// storeAccountChange, it outlives the overlay.
QCoro::Task<ProfileMutationResult> storeProfileChange(std::shared_ptr<SettingsSessionState> state,
                                                      QCoro::Task<ProfileMutationResult> request,
                                                      quint64 generation);

} // namespace settings_session

} // namespace telvora
