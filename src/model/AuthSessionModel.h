#pragma once

#include "model/AccountModel.h"
#include "model/OrderedJson.h"
#include "model/ProfileModel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace telvora {

// The signed-in session: tokens, account, profiles, kind and chosen profile.
// Built from the stored file by fromJson; the authentication service builds it
// from server answers by its own rules.
struct AuthSessionModel {
    Q_GADGET
    Q_PROPERTY(QString sessionKind MEMBER sessionKind)
    Q_PROPERTY(bool isGuest READ isGuest)
    Q_PROPERTY(bool isSubscriber READ isSubscriber)
    Q_PROPERTY(telvora::AccountModel account MEMBER account)
    Q_PROPERTY(QVariantList profiles READ profileList)
    Q_PROPERTY(bool hasSelectedProfile READ hasSelectedProfile)
    Q_PROPERTY(telvora::ProfileModel selectedProfile READ selectedProfileOrEmpty)

public:
    static inline const QString subscriber = QStringLiteral("assinante");
    static inline const QString guest = QStringLiteral("convidado");

    QString accessToken;
    QString refreshToken; // empty for a guest session
    qint64 expiresIn = 0; // seconds; stored only, drives no timer
    AccountModel account;
    QList<ProfileModel> profiles;
    QString sessionKind = guest;
    std::optional<ProfileModel> selectedProfile;

    static AuthSessionModel fromJson(const QJsonObject &json);
    // Keys in the stored order: access_token, refresh_token, expires_in,
    // account, profiles, session_kind, selected_profile (null when none).
    OrderedJson toJson() const;

    // Fields to replace in copyWith. Unset fields keep their value; the only
    // way to drop a value is clearSelectedProfile, which wins over
    // selectedProfile.
    struct Changes {
        std::optional<QString> accessToken;
        std::optional<AccountModel> account;
        bool clearSelectedProfile = false;
        std::optional<qint64> expiresIn;
        std::optional<QList<ProfileModel>> profiles;
        std::optional<QString> refreshToken;
        std::optional<ProfileModel> selectedProfile;
        std::optional<QString> sessionKind;
    };
    AuthSessionModel copyWith(const Changes &changes) const;

    bool isGuest() const { return sessionKind == guest; }
    bool isSubscriber() const { return sessionKind == subscriber; }
    bool hasSelectedProfile() const { return selectedProfile.has_value(); }

    bool operator==(const AuthSessionModel &other) const = default;

private:
    QVariantList profileList() const;
    ProfileModel selectedProfileOrEmpty() const { return selectedProfile.value_or(ProfileModel()); }
};

} // namespace telvora
