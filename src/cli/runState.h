#pragma once

#include "collectors/Checkpoint.h"
#include "collectors/runInputs.h"
#include "output/rowLines.h"
#include "text/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Everything `velmora-cli --resume FILE` needs to carry a run on: its inputs and its checkpoint.
/// Texts are UTF-8 except the checkpoint's, which are code page 936 as the collectors keep them.
struct RunState {
    RunMode mode = RunMode::Keyword;
    std::string target; ///< the keyword or the shop address
    bool bySales = false;
    std::string priceLow;
    std::string priceHigh;
    bool tmallOnly = false;
    bool splitPrices = false;
    bool browser = false; ///< a keyword search read in the browser (mode "browser" in the file)
    std::string pages;
    std::optional<std::string> filterWord;
    std::optional<std::string> marketDomain;
    LineFormat format = LineFormat::Csv;
    FieldSet fields; ///< the optional columns of the rows; none in files of earlier builds
    Checkpoint checkpoint;
    /// The length of FILE.part when the checkpoint was taken: a resumed run cuts the part back to it,
    /// so rows written after the checkpoint are not written twice. None in files of earlier builds.
    std::optional<std::uintmax_t> partBytes;
};

/// The state as the JSON document of FILE.state.
std::string runStateJson(const RunState& state);

/// The state of a FILE.state document, every field checked for its type and range and against the
/// others, or what is wrong with it ("idsBeforeNextPage is -1, not a whole number from 0 to 12").
Expected<RunState> runStateFromJson(std::string_view json);

} // namespace velmora
