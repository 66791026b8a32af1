#pragma once

#include "output/Fields.h"
#include "text/Text.h"

#include <cstdint>
#include <mutex>

namespace velmora {

/// The price range as typed and the Tmall-only switch of a keyword search, for a search address that
/// writes them its own way.
struct SearchFilters {
    Text priceLow;
    Text priceHigh;
    bool tmallOnly = false;
    bool operator==(const SearchFilters&) const = default;
};

/// The settings of a collection run, shared by the window and the worker. Every field sits behind
/// one lock and is read as a copy: the UI thread replaces the sort and filter fields during a run, and
/// a stopped worker that has not yet returned may still read while a new run is being set up.
class RunSettings {
public:
    /// The keyword box at the start: a search keyword, or a shop address when it holds "http".
    Text keyword() const;
    void setKeyword(Text value);

    /// The price-range and Tmall-only parameters of the keyword search.
    Text querySuffix() const;
    void setQuerySuffix(Text value);

    /// The price range and Tmall-only switch the query suffix was made of.
    SearchFilters searchFilters() const;
    void setSearchFilters(SearchFilters value);

    /// The largest page number the keyword search fetches.
    std::int32_t pageLimit() const;
    void setPageLimit(std::int32_t value);

    /// Whether the search lists the best sellers first (销量) rather than in the marketplace's order (综合).
    bool bySales() const;
    void setBySales(bool value);

    /// Whether the filter word narrows the rows.
    bool filterEnabled() const;
    void setFilterEnabled(bool value);

    /// The filter word.
    Text filterWord() const;
    void setFilterWord(Text value);

    /// The optional fields the collectors fill in each row, from the pages they read anyway.
    FieldSet fields() const;
    void setFields(FieldSet value);

private:
    mutable std::mutex mutex_;
    Text keyword_;
    Text querySuffix_;
    SearchFilters searchFilters_;
    std::int32_t pageLimit_ = 0;
    bool bySales_ = false;
    bool filterEnabled_ = false;
    Text filterWord_;
    FieldSet fields_;
};

} // namespace velmora
