#pragma once

#include <QJsonObject>
#include <QString>

namespace telvora {

// One category of a content type, with the number of titles in it.
struct CatalogCategoryModel {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 total MEMBER total)

public:
    QString name;
    qint64 total = 0;

    static CatalogCategoryModel fromJson(const QJsonObject &json);

    bool operator==(const CatalogCategoryModel &other) const = default;
};

} // namespace telvora
