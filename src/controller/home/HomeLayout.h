#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace telvora {

// The home page's measures: the catalog grid's columns and tiles, the
// skeleton's card count, the banner's height and the scroll positions at
// which the page loads more and pins its category header. Pure functions;
// QML reaches them through the HomeLayout singleton below.
namespace home_layout {

// Height of the home's title bar, which lies over the page.
inline constexpr double titleBarHeight = 70;
// The page asks for a further page this close to its end.
inline constexpr double loadMoreDistance = 640;
// Grid: at most this wide a tile, this much between tiles, width / height.
inline constexpr double maxTileWidth = 190;
inline constexpr double tileSpacing = 18;
inline constexpr double tileAspect = 0.68;
// The grid's padding: left, top, right, bottom.
inline constexpr double gridPaddingLeft = 24;
inline constexpr double gridPaddingTop = 10;
inline constexpr double gridPaddingRight = 24;
inline constexpr double gridPaddingBottom = 32;

struct GridGeometry {
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;
};

// For the width inside the grid's padding.
GridGeometry gridGeometry(double availableWidth);
// How many rows the grid's `cells` (its titles and the paging tile) take.
int gridRows(int cells, double availableWidth);
// How many skeleton cards a first page shows while it loads.
int skeletonCardCount(double availableWidth);
// The banner's box for the page's (the window's content) height.
double bannerHeight(double pageHeight);
// Whether any of the banner (the page's first bannerHeight) is in the
// viewport scrolled this far, under the title bar included: its frosted
// surface shows what lies below it.
bool bannerInViewport(double scrollOffset, double bannerHeight);
// Whether a page this far from its end should load the next one.
bool shouldLoadMore(double maxScrollExtent, double scrollOffset);
// Whether the category header is pinned under the title bar: only while the
// catalog has something to show or is loading, once the header's top edge
// (its offset within the page) has reached the title bar's lower edge.
bool headerPinned(bool catalogHasContent, std::optional<double> headerOffset, double scrollOffset);
// Where _scrollToCatalogFilters scrolls to: the header's measured offset,
// else the last one measured, else the banner's height minus the title bar,
// less the title bar, within 0..maxScrollExtent.
double filtersScrollTarget(std::optional<double> measuredHeaderOffset, std::optional<double> lastHeaderOffset,
                           double bannerHeight, double maxScrollExtent);
// The empty room the page keeps after the grid so that the category header
// can always be brought right under the title bar: whatever follows the
// header's top (`belowHeader`: the header, the title row, the grid or its
// state, without this room) is made to fill the page under the title bar.
// A short list, an empty one or a list still loading thus leaves the header
// where the filters put it.
double bottomRoom(double pageHeight, double belowHeader);
// Where a new order leaves the page: a pinned header stays right under the
// title bar over the new order's first rows; otherwise the page stays where
// it is (within 0..maxScrollExtent).
double sortScrollTarget(bool headerPinned, std::optional<double> headerOffset, double scrollOffset,
                        double maxScrollExtent);

} // namespace home_layout

// The measures above for the home's QML.
class HomeLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double titleBarHeight READ titleBarHeight CONSTANT)
    Q_PROPERTY(double tileSpacing READ tileSpacing CONSTANT)
    Q_PROPERTY(double gridPaddingLeft READ gridPaddingLeft CONSTANT)
    Q_PROPERTY(double gridPaddingTop READ gridPaddingTop CONSTANT)
    Q_PROPERTY(double gridPaddingRight READ gridPaddingRight CONSTANT)
    Q_PROPERTY(double gridPaddingBottom READ gridPaddingBottom CONSTANT)

public:
    using QObject::QObject;

    static double titleBarHeight() { return home_layout::titleBarHeight; }
    static double tileSpacing() { return home_layout::tileSpacing; }
    static double gridPaddingLeft() { return home_layout::gridPaddingLeft; }
    static double gridPaddingTop() { return home_layout::gridPaddingTop; }
    static double gridPaddingRight() { return home_layout::gridPaddingRight; }
    static double gridPaddingBottom() { return home_layout::gridPaddingBottom; }

    Q_INVOKABLE static int gridColumns(double availableWidth);
    Q_INVOKABLE static int gridRows(int cells, double availableWidth);
    Q_INVOKABLE static double bottomRoom(double pageHeight, double belowHeader);
    Q_INVOKABLE static double tileWidth(double availableWidth);
    Q_INVOKABLE static double tileHeight(double availableWidth);
    Q_INVOKABLE static int skeletonCardCount(double availableWidth);
    Q_INVOKABLE static double bannerHeight(double pageHeight);
};

} // namespace telvora
