/*
 * Turns the widths, heights and scroll offsets it is given into grid sizes, a banner height,
 * paging and pinning decisions and scroll targets. The free functions hold the arithmetic and keep
 * no state, so equal inputs give equal results. The QObject class at the end forwards to them, and
 * its column and tile calls share gridGeometry, so their numbers agree for one width.
 */
#include "controller/home/HomeLayout.h"

#include <algorithm>
#include <cmath>

namespace telvora {

namespace home_layout {

namespace {
// A tile and the space after it.
constexpr double tileStep = maxTileWidth + tileSpacing;
} // namespace

GridGeometry gridGeometry(double availableWidth)
{
    const double width = std::max(0.0, availableWidth);
    GridGeometry geometry;
    // Rounding up adds a column for a started step, and the tiles then share what the gaps leave:
    // 1000 gives ceil(1000 / 208) = 5 columns of (1000 - 72) / 5 = 185.6.
    geometry.columns = std::max(1, int(std::ceil(width / tileStep)));
    geometry.tileWidth = std::max(0.0, (width - tileSpacing * (geometry.columns - 1)) / geometry.columns);
    geometry.tileHeight = geometry.tileWidth / tileAspect;
    return geometry;
}

int gridRows(int cells, double availableWidth)
{
    if (cells <= 0)
        return 0;
    const int columns = gridGeometry(availableWidth).columns;
    // Rounds up: 11 cells in 5 columns give (11 + 4) / 5 = 3.
    return (cells + columns - 1) / columns;
}

int skeletonCardCount(double availableWidth)
{
    // The last tile needs no gap, hence the added spacing: 1018 / 208 gives 4 a row and 12 cards
    // for 1000.
    const int perRow = std::clamp(int(std::floor((std::max(0.0, availableWidth) + tileSpacing) / tileStep)),
                                  1, 12);
    return perRow * 3;
}

double bannerHeight(double pageHeight)
{
    return std::clamp(pageHeight * 0.86, 576.0, 816.0);
}

bool shouldLoadMore(double maxScrollExtent, double scrollOffset)
{
    return maxScrollExtent - scrollOffset < loadMoreDistance;
}

bool bannerInViewport(double scrollOffset, double bannerHeight)
{
    return scrollOffset < bannerHeight;
}

bool headerPinned(bool catalogHasContent, std::optional<double> headerOffset, double scrollOffset)
{
    // An unmeasured header is not pinned; one at 900 pins from 830.
    return catalogHasContent && headerOffset && scrollOffset >= *headerOffset - titleBarHeight;
}

double filtersScrollTarget(std::optional<double> measuredHeaderOffset, std::optional<double> lastHeaderOffset,
                           double bannerHeight, double maxScrollExtent)
{
    const double headerOffset = measuredHeaderOffset ? *measuredHeaderOffset
        : lastHeaderOffset                           ? *lastHeaderOffset
                                                     : bannerHeight - titleBarHeight;
    // The inner max keeps the upper bound at 0 or more, since std::clamp needs ordered bounds.
    return std::clamp(headerOffset - titleBarHeight, 0.0, std::max(0.0, maxScrollExtent));
}

double bottomRoom(double pageHeight, double belowHeader)
{
    // 900 high with 500 below the header leaves 330.
    return std::max(0.0, pageHeight - titleBarHeight - std::max(0.0, belowHeader));
}

double sortScrollTarget(bool headerPinned, std::optional<double> headerOffset, double scrollOffset,
                        double maxScrollExtent)
{
    const double offset = headerPinned && headerOffset ? *headerOffset - titleBarHeight : scrollOffset;
    return std::clamp(offset, 0.0, std::max(0.0, maxScrollExtent));
}

} // namespace home_layout

int HomeLayout::gridColumns(double availableWidth)
{
    return home_layout::gridGeometry(availableWidth).columns;
}

int HomeLayout::gridRows(int cells, double availableWidth)
{
    return home_layout::gridRows(cells, availableWidth);
}

double HomeLayout::bottomRoom(double pageHeight, double belowHeader)
{
    return home_layout::bottomRoom(pageHeight, belowHeader);
}

double HomeLayout::tileWidth(double availableWidth)
{
    return home_layout::gridGeometry(availableWidth).tileWidth;
}

double HomeLayout::tileHeight(double availableWidth)
{
    return home_layout::gridGeometry(availableWidth).tileHeight;
}

int HomeLayout::skeletonCardCount(double availableWidth)
{
    return home_layout::skeletonCardCount(availableWidth);
}

double HomeLayout::bannerHeight(double pageHeight)
{
    return home_layout::bannerHeight(pageHeight);
}

} // namespace telvora
