#pragma once

#include "controller/catalog/RowListModel.h"
#include "controller/title/DetailRowModel.h"

#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// What a carousel of the title page draws: the rows of its `cards` list, or
// while that list is empty a fixed number of placeholder rows. Every row
// carries every role of the list plus `placeholder` (true for the stand-ins,
// whose other roles hold the blank values given here), so one delegate
// builds every row and a list that empties or fills is one reset of this
// model rather than a change of model and delegate in the view.
//
// Follows `cards` (made and filled by the page controller, which outlives
// it); owned by the same controller. UI thread only.
class CarouselRowModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the title page's controller")
    Q_PROPERTY(bool showsPlaceholders READ showsPlaceholders NOTIFY showsPlaceholdersChanged)

public:
    // `blank` holds a value for each role of `cards`.
    CarouselRowModel(DetailRowModel *cards, QVariantMap blank, int placeholderCount,
                     QObject *parent = nullptr);

    int count() const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool showsPlaceholders() const { return m_showsPlaceholders; }

Q_SIGNALS:
    void showsPlaceholdersChanged();

private:
    static constexpr int placeholderRole = Qt::UserRole;

    // A change of `cards` that takes it to or from empty swaps every row.
    void _beginSwap();
    void _endChange();

    QPointer<DetailRowModel> m_cards;
    QVariantMap m_blank;
    int m_placeholderCount;
    bool m_showsPlaceholders;
    bool m_swapping = false;
    int m_countBefore = 0;
};

} // namespace telvora
