#pragma once

#include <string_view>
#include <vector>

#include <sys/types.h>

namespace velmora::bench {

/// One process and all its descendants, as /proc shows them now.
struct ProcessTree {
    int processes = 0;    ///< how many there are
    double kibibytes = 0; ///< the sum of the field over them, in KiB
};

/// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent);

/// Sums `field` ("VmRSS:" of status, or "Pss:" of smaps_rollup) over `root` and its descendants.
ProcessTree processTree(pid_t root, std::string_view file, std::string_view field);

} // namespace velmora::bench
