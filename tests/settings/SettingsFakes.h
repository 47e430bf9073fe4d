/*
 * Each operation takes one path: it packs its arguments into a single value, hands that with the
 * token to its own FakeCall, and awaits the reply it gets back. The test holds the other end
 * through the public call members, as the overlay does when it resolves the last load. The value
 * builders stack up: an account and profiles make a session, and settingsOf turns that session
 * into the matching backend answer, so ids agree on both sides.
 */
#pragma once

// A settings service that answers in the backend's place, one FakeCall per
// operation, and the values the settings tests build their answers from.

#include "support/CatalogFakes.h"

#include "service/settings/AccountSettingsService.h"

#include <optional>

namespace telvora::test {

// Filled by position from three strings, so reordering these fields would still compile but record
// the login, owner name and email under the wrong names.
struct IdentityArgs {
    QString login;
    QString ownerName;
    QString email;
    bool operator==(const IdentityArgs &) const = default;
};

struct PasswordArgs {
    QString current;
    QString next;
    QString confirmation;
    bool operator==(const PasswordArgs &) const = default;
};

struct ProfileArgs {
    std::optional<qint64> profileId; // none for a creation
    QString name;
    // An absent avatar and an empty string compare as different, so a test can tell the two
    // requests apart.
    std::optional<QString> avatarUrl;
    bool operator==(const ProfileArgs &) const = default;
};

class FakeSettingsService : public AccountSettingsService
{
public:
    // Mutable because the overrides that take replies from these are const. The first type is what
    // a call records, the second what it answers; Done stands in where the task returns nothing.
    mutable FakeCall<NoArgs, AccountSettingsModel> loadCall;
    mutable FakeCall<IdentityArgs, AccountModel> identityCall;
    mutable FakeCall<NoArgs, Done> sendCodeCall;
    mutable FakeCall<QString, AccountModel> confirmCodeCall;
    mutable FakeCall<PasswordArgs, Done> passwordCall;
    mutable FakeCall<ProfileArgs, ProfileMutationResult> createCall;
    mutable FakeCall<ProfileArgs, ProfileMutationResult> updateCall;
    mutable FakeCall<qint64, ProfileMutationResult> deleteCall;

    QCoro::Task<AccountSettingsModel> load(QString accessToken) const override
    {
        // A QCoro task runs at once up to its first suspension, so the call is recorded before the
        // caller awaits anything. The local keeps the reply in the coroutine frame while it is
        // suspended.
        auto reply = loadCall.take(accessToken, NoArgs{});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<AccountModel> updateIdentity(QString accessToken, QString login, QString ownerName,
                                             QString email) const override
    {
        auto reply = identityCall.take(accessToken, IdentityArgs{login, ownerName, email});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<> sendEmailValidationCode(QString accessToken) const override
    {
        auto reply = sendCodeCall.take(accessToken, NoArgs{});
        // There is no value to pass on, but without this await the task would finish at once
        // instead of with the reply.
        co_await *reply;
    }
    QCoro::Task<AccountModel> confirmEmailValidationCode(QString accessToken, QString code) const override
    {
        auto reply = confirmCodeCall.take(accessToken, code);
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<> changePassword(QString accessToken, QString current, QString next,
                                 QString confirmation) const override
    {
        auto reply = passwordCall.take(accessToken, PasswordArgs{current, next, confirmation});
        co_await *reply;
    }
    QCoro::Task<ProfileMutationResult> createProfile(QString accessToken, QString name,
                                                     std::optional<QString> avatarUrl) const override
    {
        auto reply = createCall.take(accessToken, ProfileArgs{std::nullopt, name, avatarUrl});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<ProfileMutationResult> updateProfile(QString accessToken, qint64 profileId, QString name,
                                                     std::optional<QString> avatarUrl) const override
    {
        auto reply = updateCall.take(accessToken, ProfileArgs{profileId, name, avatarUrl});
        auto value = co_await *reply;
        co_return value;
    }
    QCoro::Task<ProfileMutationResult> deleteProfile(QString accessToken, qint64 profileId) const override
    {
        auto reply = deleteCall.take(accessToken, profileId);
        auto value = co_await *reply;
        co_return value;
    }

    // Fails whatever is still waiting: requests run on past the overlay.
    void endUnanswered()
    {
        // Every FakeCall member needs its line here; one left out would keep its callers
        // suspended. The overlay calls this after destroying its controller.
        loadCall.endUnanswered();
        identityCall.endUnanswered();
        sendCodeCall.endUnanswered();
        confirmCodeCall.endUnanswered();
        passwordCall.endUnanswered();
        createCall.endUnanswered();
        updateCall.endUnanswered();
        deleteCall.endUnanswered();
    }
};

inline ProfileModel settingsProfile(qint64 id, const QString &name,
                                    std::optional<QString> avatar = std::nullopt)
{
    ProfileModel p;
    p.id = id;
    // Must match the id in settingsAccount, so that the profiles belong to the session's account.
    p.accountId = 7;
    p.name = name;
    p.avatarUrl = std::move(avatar);
    return p;
}

inline AccountModel settingsAccount(bool emailVerified = false)
{
    AccountModel a;
    a.id = 7;
    a.login = QStringLiteral("joao");
    a.ownerName = QStringLiteral("Joao Silva");
    a.email = QStringLiteral("joao@example.com");
    a.emailVerified = emailVerified;
    a.catalogSetupStatus = QStringLiteral("ready");
    return a;
}

// Joao's session with Ana, Rui and Bia; `selectedId` chosen (none for 0).
inline AuthSessionModel settingsSession(qint64 selectedId = 1)
{
    AuthSessionModel s;
    s.accessToken = QStringLiteral("token-ana");
    s.refreshToken = QStringLiteral("refresh-ana");
    s.expiresIn = 3600;
    s.sessionKind = AuthSessionModel::subscriber;
    s.account = settingsAccount();
    s.profiles = {settingsProfile(1, QStringLiteral("Ana"), QStringLiteral("http://img.test/a.png")),
                  settingsProfile(2, QStringLiteral("Rui")), settingsProfile(3, QStringLiteral("Bia"))};
    // Copies the match: 2 selects Rui, while an id not in the list, such as 9, leaves no profile
    // selected. Later changes to the list don't reach the copy.
    for (const ProfileModel &p : s.profiles) {
        if (p.id == selectedId)
            s.selectedProfile = p;
    }
    return s;
}

inline AccountSettingsModel settingsOf(const AuthSessionModel &session, int maxProfiles = 5)
{
    AccountSettingsModel m;
    m.account = session.account;
    m.profiles = session.profiles;
    m.maxProfiles = maxProfiles;
    // Without a selection the model's own default stays. The default session gives three profiles,
    // a limit of 5 and selected id 1.
    if (session.selectedProfile)
        m.selectedProfileId = session.selectedProfile->id;
    return m;
}

} // namespace telvora::test
