#pragma once

#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace telvora {

// What the title page shows: the title's detail and its similar titles. An
// immutable value; the read-only properties hand its parts to QML.
struct CatalogDetailPayload {
    Q_GADGET
    Q_PROPERTY(telvora::CatalogItemModel item READ item)
    // ContentDetailModel, or undefined when the title has no enriched text.
    Q_PROPERTY(QVariant content READ contentValue)
    // ContentContributorModel values.
    Q_PROPERTY(QVariantList contributors READ contributorList)
    // CatalogSourceModel values, every playlist entry of the title.
    Q_PROPERTY(QVariantList sources READ sourceList)
    // Maps: seasonNumber, name, posterUrl, episodes (CatalogSourceModel values).
    Q_PROPERTY(QVariantList seasons READ seasonList)
    Q_PROPERTY(bool onDemandNeeded READ onDemandNeeded)
    Q_PROPERTY(qint64 onDemandRetrySeconds READ onDemandRetrySeconds)
    Q_PROPERTY(QString primaryPoster READ primaryPosterText)
    Q_PROPERTY(QString primaryBackdrop READ primaryBackdropText)
    // CatalogItemModel values.
    Q_PROPERTY(QVariantList similar READ similarList)

public:
    CatalogDetailModel detail;
    QList<CatalogItemModel> similar;

    CatalogItemModel item() const { return detail.item; }
    QVariant contentValue() const;
    QVariantList contributorList() const;
    QVariantList sourceList() const;
    QVariantList seasonList() const;
    bool onDemandNeeded() const { return detail.onDemand && detail.onDemand->needed; }
    qint64 onDemandRetrySeconds() const;
    QString primaryPosterText() const { return detail.primaryPoster().value_or(QString()); }
    QString primaryBackdropText() const { return detail.primaryBackdrop().value_or(QString()); }
    QVariantList similarList() const;

    bool operator==(const CatalogDetailPayload &other) const = default;
};

} // namespace telvora
