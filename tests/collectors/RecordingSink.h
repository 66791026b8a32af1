#pragma once

#include "collectors/RunSink.h"
#include "output/ResultRow.h"
#include "text/codePages.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test {

/// Code page 936 text as UTF-8, for readable expectations.
inline std::string utf8(const Text& text) {
    return wideToText(textToWide(text, kCodePageGbk), kCodePageUtf8);
}

/// UTF-8 as code page 936 text.
inline Text gbk(const std::string& text) {
    return utf8ToAnsi(text);
}

/// A stand-in for the window that keeps the table and records what the run told it as the window would
/// show it, in UTF-8: "clearRows", "appendRow 1", "setCell 0 1 http:..." (a row's cells in column order,
/// its 月销量 last), "status ...", "browser ..." and "width 1298" (a person needed there), "width 542"
/// (the pane put away), "log ...". Pages are not recorded: the window shows none, and the page a row
/// is recorded under is checked through the store.
class RecordingSink : public RunSink {
public:
    /// The five cells, then the optional fields' (empty unless a collector set them).
    using Row = std::array<std::string, kColumnCount>;

    std::vector<std::string> calls;
    std::vector<Row> rows;
    /// Called after each recorded call, with the call's record.
    std::function<void(const std::string&)> onCall;

    void rowsCleared() override {
        rows.clear();
        record("clearRows");
    }
    void rowFound(const ResultRow& row) override {
        const std::string index = std::to_string(rows.size());
        Row& added = rows.emplace_back();
        added[0] = utf8(row.number);
        record("appendRow " + added[0]);
        for (int column = 1; column < int(kColumnCount); ++column) {
            if (column == 4) {
                continue;
            }
            const auto field = columnField(column);
            if (field && !row.field(*field)) {
                continue;
            }
            added[std::size_t(column)] = utf8(field ? *row.field(*field) : row[std::size_t(column)]);
            record("setCell " + index + " " + std::to_string(column) + " " + added[std::size_t(column)]);
        }
    }
    void salesKnown(int number, const Text& figure) override {
        for (std::size_t at = rows.size(); at-- > 0;) {
            if (rows[at][0] == std::to_string(number)) {
                rows[at][4] = utf8(figure);
                record("setCell " + std::to_string(at) + " 4 " + rows[at][4]);
                return;
            }
        }
    }
    void pageStarted(int, int) override {}
    void pageDone(int, int) override {}
    void statusChanged(const Text& text) override { record("status " + utf8(text)); }
    void personNeeded(const Text& address) override {
        if (!address.empty()) {
            record("browser " + utf8(address));
        }
        record("width 1298");
    }
    void paneWanted() override { record("width 1298"); }
    void paneNoLongerWanted() override { record("width 542"); }
    void logLine(const Text& message) override { record("log " + utf8(message)); }

    /// The recorded calls that begin with `prefix`, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }

private:
    void record(std::string call) {
        calls.push_back(std::move(call));
        if (onCall) {
            onCall(calls.back());
        }
    }
};

} // namespace velmora::test
