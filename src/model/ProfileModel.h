#pragma once

#include "model/OrderedJson.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace telvora {

// One viewing profile of an account.
struct ProfileModel {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(qint64 accountId MEMBER accountId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText)
    Q_PROPERTY(bool hasAvatar READ hasAvatar)
    Q_PROPERTY(QUrl displayAvatarUrl READ displayAvatarUrl)

public:
    qint64 id = 0;
    qint64 accountId = 0;
    QString name;
    // Kept exactly as sent: screens that draw it decide whether to resolve it.
    std::optional<QString> avatarUrl;

    // What an image element may load for the avatar (displayImageUrl): empty
    // unless the address is http or https.
    QUrl displayAvatarUrl() const;

    static ProfileModel fromJson(const QJsonObject &json);
    // Keys in the stored order: id, account_id, name, avatar_url.
    OrderedJson toJson() const;

    bool operator==(const ProfileModel &other) const = default;

private:
    QString avatarUrlText() const { return avatarUrl.value_or(QString()); }
    bool hasAvatar() const { return avatarUrl.has_value(); }
};

} // namespace telvora
