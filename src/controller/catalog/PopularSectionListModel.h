#pragma once

#include "model/catalog/PopularSectionModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The shelves of the popular screen, each with its titles as a list of
// PopularItemModel values. Filled by the popular controller.
class PopularSectionListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the popular controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        IconRole,
        ItemsRole,     // list of PopularItemModel
        ItemCountRole,
    };
    Q_ENUM(Role)

    explicit PopularSectionListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_sections.size()); }
    const QList<PopularSectionModel> &sections() const { return m_sections; }
    void setSections(const QList<PopularSectionModel> &sections);

Q_SIGNALS:
    void countChanged();

private:
    QList<PopularSectionModel> m_sections;
};

} // namespace telvora
