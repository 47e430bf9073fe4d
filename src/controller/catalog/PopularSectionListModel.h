#pragma once

#include "controller/catalog/RowListModel.h"
#include "model/catalog/PopularSectionModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The shelves of the popular screen, each with its titles as a list of
// PopularItemModel values. Filled by the popular controller.
class PopularSectionListModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the popular controller")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        IconRole,
        ItemsRole, // list of PopularItemModel
        ItemCountRole,
    };
    Q_ENUM(Role)

    explicit PopularSectionListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const override { return int(m_sections.size()); }
    const QList<PopularSectionModel> &sections() const { return m_sections; }
    void setSections(const QList<PopularSectionModel> &sections);

private:
    QList<PopularSectionModel> m_sections;
};

} // namespace telvora
