// The catalog grid's cells over a list of titles: one per title and the
// paging tile after them, none for an empty list, and every change of the
// list passed on as the same change of the cells.

#include "support/CatalogFakes.h"

#include "controller/catalog/CatalogItemListModel.h"
#include "controller/home/CatalogGridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Reads the grid back through its roles as one number per cell, with -1 for the paging tile. The
// tile role is asked first because the tile has no valid item id, and toLongLong() would turn that
// into a plain 0. Three titles read as {1, 2, 3, -1}, so no fixture title may have the id -1.
QList<qint64> cellIds(const CatalogGridModel &grid)
{
    QList<qint64> ids;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QModelIndex at = grid.index(row);
        ids.append(grid.data(at, CatalogGridModel::IsLoadMoreTileRole).toBool()
                       ? -1
                       : grid.data(at, CatalogItemListModel::ItemIdRole).toLongLong());
    }
    return ids;
}

// Every signal a view of the grid hears, with its rows.
struct GridSignals {
    // A spy hears a signal only from its construction on, so build this after the set-up whose
    // signals should not count.
    explicit GridSignals(const CatalogGridModel *grid)
        : inserted(grid, &QAbstractItemModel::rowsInserted)
        , removed(grid, &QAbstractItemModel::rowsRemoved)
        , changed(grid, &QAbstractItemModel::dataChanged)
        , reset(grid, &QAbstractItemModel::modelReset)
        , count(grid, &CatalogGridModel::countChanged)
    {
    }
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy changed;
    QSignalSpy reset;
    QSignalSpy count;

    // "insert 3-4", "remove 0-3", "change 1-1", "reset", or "" when silent.
    QStringList seen() const
    {
        // The texts come grouped by kind (inserts, removes, changes, resets), not in the order the
        // signals were sent. An expectation with mixed kinds has to follow that grouping.
        QStringList all;
        // rowsInserted and rowsRemoved carry the parent first, so the row range is in arguments 1
        // and 2.
        for (const auto &args : inserted)
            all.append(QStringLiteral("insert %1-%2").arg(args.at(1).toInt()).arg(args.at(2).toInt()));
        for (const auto &args : removed)
            all.append(QStringLiteral("remove %1-%2").arg(args.at(1).toInt()).arg(args.at(2).toInt()));
        // dataChanged carries two model indexes instead of row numbers: the top left and the
        // bottom right of the changed block.
        for (const auto &args : changed)
            all.append(QStringLiteral("change %1-%2")
                           .arg(args.at(0).toModelIndex().row())
                           .arg(args.at(1).toModelIndex().row()));
        // A reset has no rows to report, so just the number of signals is turned into text.
        for (qsizetype i = 0; i < reset.size(); ++i)
            all.append(QStringLiteral("reset"));
        return all;
    }
};

// The list comes in by value, so the caller's copy keeps its old state and can serve as "before".
// The row must exist.
QList<CatalogItemModel> favorited(QList<CatalogItemModel> items, int row)
{
    items[row].isFavorite = true;
    return items;
}

// Works on its own copy too: without(three, 1) gives the ids 1 and 3 and leaves `three` whole.
QList<CatalogItemModel> without(QList<CatalogItemModel> items, int row)
{
    items.removeAt(row);
    return items;
}

} // namespace

class CatalogGridModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cells_data();
    void cells();
    void changes_data();
    void changes();
    void patchNamesItsRoles();
    void sourceReplacedOrGone();
};

void CatalogGridModelTest::cells_data()
{
    QTest::addColumn<int>("titles");
    QTest::addColumn<QList<qint64>>("cells"); // -1 is the paging tile

    QTest::newRow("no titles: no cells") << 0 << QList<qint64>{};
    QTest::newRow("one title") << 1 << QList<qint64>{1, -1};
    QTest::newRow("three titles") << 3 << QList<qint64>{1, 2, 3, -1};
}

void CatalogGridModelTest::cells()
{
    QFETCH(int, titles);
    QFETCH(QList<qint64>, cells);

    CatalogItemListModel list;
    list.setItems(itemPage(1, titles));
    CatalogGridModel grid;
    // The tester is attached before the source, so the rows that setSource() brings in are checked
    // as well. In Fatal mode a broken model rule ends the run at once instead of being logged.
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(grid.rowCount(), 0); // no source yet
    grid.setSource(&list);
    QCOMPARE(grid.rowCount(), cells.size());
    QCOMPARE(grid.count(), cells.size());
    QCOMPARE(cellIds(grid), cells);
    if (titles > 0) {
        // Rows count from 0, so the tile's row equals the number of titles: row 3 after three
        // titles.
        const QModelIndex tile = grid.index(titles);
        QVERIFY(!grid.data(tile, CatalogItemListModel::ItemIdRole).isValid());
        QCOMPARE(grid.data(grid.index(0), CatalogItemListModel::TitleRole),
                 QVariant(QStringLiteral("Titulo 1")));
    }
    // A QML delegate finds a role by its name, so the grid must publish its own role next to those
    // of the list.
    QCOMPARE(grid.roleNames().value(CatalogGridModel::IsLoadMoreTileRole), QByteArray("isLoadMoreTile"));
    QCOMPARE(grid.roleNames().value(CatalogItemListModel::PosterUrlRole), QByteArray("posterUrl"));
}

void CatalogGridModelTest::changes_data()
{
    QTest::addColumn<QList<CatalogItemModel>>("before");
    QTest::addColumn<QList<CatalogItemModel>>("after");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<bool>("countChanges");

    // Ids 1 to 3. Coming into an empty grid they bring the tile with them in a single insert, rows
    // 0 to 3.
    const QList<CatalogItemModel> three = itemPage(1, 3);
    // Rows of the cells: titles 0..n-1, the tile at n.
    QTest::newRow("first titles come in")
        << QList<CatalogItemModel>{} << three << QStringList{"insert 0-3"} << true;
    // Titles 4 and 5 go in before the tile as rows 3 and 4. The tile moves from row 3 to row 5
    // without a signal of its own.
    QTest::newRow("a further page") << three << itemPage(1, 5) << QStringList{"insert 3-4"} << true;
    QTest::newRow("a patched title") << three << favorited(three, 1) << QStringList{"change 1-1"} << false;
    QTest::newRow("one title goes") << three << without(three, 1) << QStringList{"remove 1-1"} << true;
    // The last title takes the tile along: three titles and the tile leave as one removal of rows
    // 0 to 3.
    QTest::newRow("every title goes")
        << three << QList<CatalogItemModel>{} << QStringList{"remove 0-3"} << true;
    // Ids 100 and 101 share nothing with 1 to 3, so a reset is expected in place of row changes.
    // The count still goes from 4 to 3.
    QTest::newRow("another filter's list") << three << itemPage(100, 2) << QStringList{"reset"} << true;
    QTest::newRow("the same list") << three << three << QStringList{} << false;
}

void CatalogGridModelTest::changes()
{
    QFETCH(QList<CatalogItemModel>, before);
    QFETCH(QList<CatalogItemModel>, after);
    QFETCH(QStringList, seen);
    QFETCH(bool, countChanges);

    CatalogItemListModel list;
    list.setItems(before);
    CatalogGridModel grid;
    grid.setSource(&list);
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Comes after setSource(), so the signals of the first fill are not mixed with those of the
    // change under test.
    GridSignals heard(&grid);

    list.setItems(after);
    QCOMPARE(heard.seen(), seen);
    // countChanged must come once for a change of the count and stay silent when the count is the
    // same, as for a patched title.
    QCOMPARE(heard.count.count(), countChanges ? 1 : 0);
    // The expected cells are built from `after` itself, with the tile added unless the list is
    // empty. This checks that the signals and the final content agree.
    QList<qint64> cells = idsOf(after);
    if (!cells.isEmpty())
        cells.append(-1);
    QCOMPARE(cellIds(grid), cells);
    QCOMPARE(grid.count(), cells.size());
}

void CatalogGridModelTest::patchNamesItsRoles()
{
    CatalogItemListModel list;
    list.setItems(itemPage(1, 3));
    CatalogGridModel grid;
    grid.setSource(&list);
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    list.setItems(favorited(itemPage(1, 3), 2));
    QCOMPARE(changed.count(), 1);
    // In dataChanged an empty role list means that any role may have changed. Asking for
    // IsFavoriteRole by name therefore also rejects a signal that leaves its roles out.
    const QList<int> roles = changed.first().at(2).value<QList<int>>();
    QVERIFY(roles.contains(CatalogItemListModel::IsFavoriteRole));
    QVERIFY(!roles.contains(CatalogGridModel::IsLoadMoreTileRole));
    QCOMPARE(grid.data(grid.index(2), CatalogItemListModel::IsFavoriteRole), QVariant(true));
}

void CatalogGridModelTest::sourceReplacedOrGone()
{
    // Held by pointer so that it can be destroyed halfway through the test while the grid still
    // uses it.
    auto first = std::make_unique<CatalogItemListModel>();
    first->setItems(itemPage(1, 3));
    CatalogItemListModel second;
    second.setItems(itemPage(10, 2));
    CatalogGridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid.setSource(first.get());
    QCOMPARE(cellIds(grid), (QList<qint64>{1, 2, 3, -1}));

    grid.setSource(&second);
    QCOMPARE(cellIds(grid), (QList<qint64>{10, 11, -1}));
    // The list it left no longer reaches it.
    GridSignals heard(&grid);
    // The list grows from 3 to 5 titles. A connection left over from it would show up here as a
    // signal.
    first->setItems(itemPage(1, 5));
    QVERIFY(heard.seen().isEmpty());

    grid.setSource(first.get());
    // The source dies while it is set. The grid has to give up its rows and its pointer, or the
    // next rowCount() would read a destroyed list.
    first.reset();
    QCOMPARE(grid.rowCount(), 0);
    QVERIFY(!grid.source());
}

// Runs on a core application without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(CatalogGridModelTest)
#include "tst_catalog_grid_model.moc"
