#pragma once

// What the account overlays' controller tests share: a session, a navigator
// to open title pages on, and the catalog fixtures of the catalog's fakes.

#include "support/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "model/AuthSessionModel.h"

#include <QVariant>

namespace telvora::test {

inline const QString overlayToken = QStringLiteral("profile-token");

inline AuthSessionModel overlaySession()
{
    AuthSessionModel session;
    session.accessToken = overlayToken;
    session.refreshToken = QStringLiteral("refresh");
    session.sessionKind = AuthSessionModel::subscriber;
    session.account.login = QStringLiteral("conta");
    ProfileModel profile;
    profile.id = 1;
    profile.accountId = 1;
    profile.name = QStringLiteral("Ana");
    session.profiles = {profile};
    session.selectedProfile = profile;
    return session;
}

// A navigator whose first route stands for the home the overlay lies over.
struct OverlayNavigator {
    Navigator navigator;
    OverlayNavigator() { navigator.push(AppRoutes::home(), {}, RouteOptions{}); }
    NavigatorRoute *top() const { return navigator.currentRoute(); }
};

} // namespace telvora::test
