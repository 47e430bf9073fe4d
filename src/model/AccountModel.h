/*
 * Holds one account as a plain value that QML can read and that converts to and from JSON. The
 * optional texts keep absent apart from empty in C++ and in the stored JSON, while the QML
 * properties show both as empty text. Changes are made by copying.
 */
#pragma once

#include "model/OrderedJson.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace telvora {

// The signed-in account.
struct AccountModel {
    // The macro ends in a private section, so the public label below is needed for the fields.
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString login MEMBER login)
    Q_PROPERTY(QString ownerName READ ownerNameText)
    Q_PROPERTY(QString email READ emailText)
    Q_PROPERTY(bool emailVerified MEMBER emailVerified)
    Q_PROPERTY(QString catalogSetupStatus MEMBER catalogSetupStatus)
    Q_PROPERTY(bool isCatalogPendingM3u READ isCatalogPendingM3u)

public:
    // These texts are written to JSON, so changing one stops stored accounts from matching it.
    static inline const QString pendingM3u = QStringLiteral("pending_m3u");
    static inline const QString ready = QStringLiteral("ready");

    qint64 id = 0;
    QString login;
    std::optional<QString> ownerName;
    std::optional<QString> email;
    bool emailVerified = false;
    QString catalogSetupStatus = pendingM3u;

    static AccountModel fromJson(const QJsonObject &json);
    // Keys in the stored order; absent optional texts are written as null.
    OrderedJson toJson() const;

    // An unset argument gives an unchanged copy.
    AccountModel copyWith(std::optional<QString> catalogSetupStatus) const;

    // The account has not imported its playlist yet.
    bool isCatalogPendingM3u() const { return catalogSetupStatus == pendingM3u; }

    bool operator==(const AccountModel &other) const = default;

private:
    QString ownerNameText() const { return ownerName.value_or(QString()); }
    QString emailText() const { return email.value_or(QString()); }
};

} // namespace telvora
