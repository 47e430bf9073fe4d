#pragma once

#include "controller/catalog/RowListModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The title page's copy of a title's sources (playlist entries), in the
// detail's order. Filled by the selection controller; a progress or watched
// patch of one source repaints that row only.
class CatalogSourceListModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the title page's selection controller")

public:
    enum Role {
        SourceRole = Qt::UserRole + 1, // the whole CatalogSourceModel
        SourceIdRole,
        ItemIdRole,
        SourceLabelRole, // the source group it belongs to
        RawTitleRole,
        GroupTitleRole,
        LogoUrlRole,
        StreamUrlRole,
        SeasonNumberRole,
        EpisodeNumberRole,
        EpisodeTitleRole,
        ThumbnailUrlRole,
        ThumbnailSourceRole,
        OverviewRole,
        AirDateRole,
        RuntimeRole,
        TmdbEpisodeIdRole,
        TmdbRatingRole,
        PositionSecondsRole,
        DurationSecondsRole,
        ProgressPercentRole,
        CompletedAtRole,
        LastPlayedAtRole,
        IsWatchedRole,
        IsActiveRole,
        FirstSeenAtRole,
    };
    Q_ENUM(Role)

    explicit CatalogSourceListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const override { return int(m_sources.size()); }
    const QList<CatalogSourceModel> &sources() const { return m_sources; }
    void setSources(const QList<CatalogSourceModel> &sources);

    // The source at `row` (undefined in QML when out of range).
    Q_INVOKABLE QVariant get(int row) const;

    static QVariant roleValue(const CatalogSourceModel &source, int role);

private:
    QList<CatalogSourceModel> m_sources;
};

} // namespace telvora
