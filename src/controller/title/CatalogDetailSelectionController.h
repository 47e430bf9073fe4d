#pragma once

#include "controller/catalog/CatalogDetailPayload.h"
#include "controller/catalog/CatalogSourceListModel.h"
#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace telvora {

// The title page's copy of a title's sources and the user's choice among
// them: the chosen source group (label) and, for a movie, the chosen source.
// Progress and watched changes are applied to the copy without a server call.
// One per shown detail content: bindDetail when it is first built, then the
// user's choices and patches. Every operation but bindDetail ends with
// `changed`; bindDetail only updates the properties (the page binds before
// it builds). UI thread only.
class CatalogDetailSelectionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the title page")
    Q_PROPERTY(telvora::CatalogSourceListModel *sources READ sourceModel CONSTANT)
    // Empty when none is chosen.
    Q_PROPERTY(QString selectedSourceLabel READ selectedSourceLabelText NOTIFY selectedSourceLabelChanged)
    Q_PROPERTY(bool hasSelectedSourceLabel READ hasSelectedSourceLabel NOTIFY selectedSourceLabelChanged)
    // A source id, or undefined when none is chosen.
    Q_PROPERTY(
        QVariant selectedMovieSourceId READ selectedMovieSourceIdValue NOTIFY selectedMovieSourceIdChanged)

public:
    // The label of sources without a usable group title.
    static inline const QString mainSourceLabel = QStringLiteral("Fonte principal");

    explicit CatalogDetailSelectionController(QObject *parent = nullptr);
    ~CatalogDetailSelectionController() override;

    void bindDetail(const CatalogDetailModel &detail);
    Q_INVOKABLE void bindDetail(const telvora::CatalogDetailPayload &payload);
    Q_INVOKABLE void selectSourceLabel(const QString &label);
    Q_INVOKABLE void selectMovieSource(const telvora::CatalogSourceModel &source);
    // After playback or a watched change of one source: patches every copy of
    // it (same id, or the same season and episode numbers).
    Q_INVOKABLE void replaceSource(const telvora::CatalogSourceModel &updated);
    Q_INVOKABLE void setAllSourcesWatched(bool watched);
    Q_INVOKABLE void setSeriesWatched(bool watched);
    Q_INVOKABLE void setSeasonWatched(qint64 seasonNumber, bool watched);
    // The source group of a source, for the page's grouping.
    Q_INVOKABLE QString labelOf(const telvora::CatalogSourceModel &source) const
    {
        return sourceLabel(source);
    }

    const QList<CatalogSourceModel> &sources() const { return m_sourceModel->sources(); }
    CatalogSourceListModel *sourceModel() const { return m_sourceModel; }
    const std::optional<QString> &selectedSourceLabel() const { return m_selectedSourceLabel; }
    QString selectedSourceLabelText() const { return m_selectedSourceLabel.value_or(QString()); }
    bool hasSelectedSourceLabel() const { return m_selectedSourceLabel.has_value(); }
    const std::optional<qint64> &selectedMovieSourceId() const { return m_selectedMovieSourceId; }
    QVariant selectedMovieSourceIdValue() const;

    // The selection rules, also used by the page's own episode logic. What
    // counts as started, the episode order and the reading of play times they
    // use are episode_to_play's (EpisodeToPlay.h).
    static QString sourceLabel(const CatalogSourceModel &source);
    static std::optional<QString> initialSourceLabel(const QList<CatalogSourceModel> &sources);
    static std::optional<QString> bestSourceLabel(const QList<CatalogSourceModel> &sources);
    static std::optional<CatalogSourceModel> initialMovieSource(const QList<CatalogSourceModel> &sources);
    static bool hasAnyPlayback(const CatalogSourceModel &source);
    // Negative, zero or positive, as `a` sorts before, with or after `b`.
    static int compareMoviePlaybackDesc(const CatalogSourceModel &a, const CatalogSourceModel &b);

Q_SIGNALS:
    void sourcesChanged();
    void selectedSourceLabelChanged();
    void selectedMovieSourceIdChanged();
    // Every notification point.
    void changed();

private:
    void _setSources(const QList<CatalogSourceModel> &sources);
    void _setSelectedSourceLabel(std::optional<QString> label);
    void _setSelectedMovieSourceId(std::optional<qint64> id);
    // Marks the sources `affected` says, as the watched buttons do.
    template<typename Predicate>
    void _markWatched(bool watched, Predicate affected);

    CatalogSourceListModel *m_sourceModel;
    std::optional<QString> m_selectedSourceLabel;
    std::optional<qint64> m_selectedMovieSourceId;
};

} // namespace telvora
