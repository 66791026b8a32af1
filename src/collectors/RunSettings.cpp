/*
 * Accessors of RunSettings, each taking the one mutex so the window and the worker can read and
 * replace fields at the same time. Getters return a copy made under the lock, and setters move the
 * new value in under it. Each field is locked on its own, so two reads in a row may see values
 * from different updates.
 */
#include "collectors/RunSettings.h"

#include <utility>

namespace velmora {

Text RunSettings::keyword() const {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so a reader never sees a Text that a setter is
    // halfway through replacing.
    return keyword_;
}

void RunSettings::setKeyword(Text value) {
    std::lock_guard lock(mutex_);
    keyword_ = std::move(value);
}

Text RunSettings::querySuffix() const {
    std::lock_guard lock(mutex_);
    return querySuffix_;
}

void RunSettings::setQuerySuffix(Text value) {
    std::lock_guard lock(mutex_);
    querySuffix_ = std::move(value);
}

SearchFilters RunSettings::searchFilters() const {
    std::lock_guard lock(mutex_);
    return searchFilters_;
}

void RunSettings::setSearchFilters(SearchFilters value) {
    std::lock_guard lock(mutex_);
    searchFilters_ = std::move(value);
}

std::int32_t RunSettings::pageLimit() const {
    std::lock_guard lock(mutex_);
    // Reads 0 until a setter has run.
    return pageLimit_;
}

void RunSettings::setPageLimit(std::int32_t value) {
    std::lock_guard lock(mutex_);
    pageLimit_ = value;
}

bool RunSettings::bySales() const {
    std::lock_guard lock(mutex_);
    return bySales_;
}

void RunSettings::setBySales(bool value) {
    std::lock_guard lock(mutex_);
    bySales_ = value;
}

bool RunSettings::filterEnabled() const {
    std::lock_guard lock(mutex_);
    return filterEnabled_;
}

void RunSettings::setFilterEnabled(bool value) {
    std::lock_guard lock(mutex_);
    filterEnabled_ = value;
}

Text RunSettings::filterWord() const {
    std::lock_guard lock(mutex_);
    return filterWord_;
}

void RunSettings::setFilterWord(Text value) {
    std::lock_guard lock(mutex_);
    filterWord_ = std::move(value);
}

FieldSet RunSettings::fields() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

void RunSettings::setFields(FieldSet value) {
    std::lock_guard lock(mutex_);
    fields_ = value;
}

} // namespace velmora
