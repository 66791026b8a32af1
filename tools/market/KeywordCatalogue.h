#pragma once

#include "market/Catalogue.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::market {

/// Listings per result page of the search of old, and the most pages a search shows.
inline constexpr int resultPageSize = 44;
inline constexpr int maxResultPages = 100;
/// Listings per result page of today's search (--modern).
inline constexpr int modernPageSize = 48;
/// The most pages a "pagesN" keyword's catalogue holds; past maxResultPages only the cap's switch shows them.
inline constexpr int maxCataloguePages = 1000;

/// How a catalogue lays out its pages: the page size and where on each page the listings of real shape sit.
struct PageShape {
    int size = resultPageSize;          ///< listings a page
    std::vector<int> paidPlaces;        ///< places (from 0) of the paid listings on every page
    bool lastTmallShowsNoSales = false; ///< the last Tmall listing of every page shows no sales
};

/// The pages of the search of old: 44 listings, two of them paid.
const PageShape& classicShape();

/// The pages of today's search: 48 cards, 13 of them paid, and a Tmall card without sales on each.
const PageShape& modernShape();

/// The catalogue size a keyword has unless a test sets another: "nohits..." has none, a word "pagesN" gives
/// N full pages of pageSize, any other keyword between 2 and 100 pages chosen by its hash.
int defaultListingCount(std::string_view keyword, int pageSize = resultPageSize);

/// The page count form a keyword has unless a test sets another: "oldpager..." MaxOnly, "nopager..." None.
PagerForm defaultPagerForm(std::string_view keyword);

/// Resolves the shop behind a listing (nick and Tmall status), honouring the shops a test configured.
using ShopLookup = std::function<ShopSettings(const std::string& shopId)>;

/// All listings of a keyword in the default order, laid out in pages of the given shape; domain is D (name
/// and port).
std::vector<Listing> buildListings(std::string_view keyword, int count, std::string_view domain,
                                   const ShopLookup& shopOf, const PageShape& shape = classicShape());

/// Positions of the listings that the options keep, in result order.
std::vector<std::size_t> selectListings(const std::vector<Listing>& listings, const SearchOptions& options);

/// Reads a decoded price filter, "reserve_price[lo,hi]" (either bound may be empty; a bound that is not a
/// number counts as absent), into the options; any other text leaves them as they are.
void readPriceFilter(std::string_view filter, SearchOptions& options);

/// The page count that the pager states for a number of listings: at most maxResultPages when capped.
int pagesFor(std::size_t listingCount, bool capped, int pageSize = resultPageSize);

} // namespace velmora::market
