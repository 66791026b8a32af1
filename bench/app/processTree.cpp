/*
 * Reads /proc to map each process to its children, then walks a root's tree and sums one numeric
 * field from a per-process file. Each call rereads /proc, so results reflect that moment only.
 */
#include "processTree.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::bench {

namespace {

/// Every process by its parent.
std::map<pid_t, std::vector<pid_t>> childrenByParent() {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only all-digit entries are processes; entries such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may hold spaces; the fields after it do not.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // Skipping ") " leaves state then parent, e.g. "42 (a b) S 1 …" gives S and 1.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    return children;
}

} // namespace

std::vector<pid_t> childrenOf(pid_t parent) {
    // A pid with no children yields an empty list.
    return childrenByParent()[parent];
}

ProcessTree processTree(pid_t root, std::string_view file, std::string_view field) {
    std::map<pid_t, std::vector<pid_t>> children = childrenByParent();
    ProcessTree tree;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        // A process gone since the snapshot yields no lines and adds nothing, but its listed
        // children are still walked.
        std::ifstream in("/proc/" + std::to_string(pid) + "/" + std::string(file));
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(field)) {
                // stod skips leading spaces and stops at " kB": "Pss:   1234 kB" adds 1234.
                tree.kibibytes += std::stod(line.substr(field.size()));
                ++tree.processes;
            }
        }
        for (const pid_t child : children[pid]) {
            pending.push_back(child);
        }
    }
    return tree;
}

} // namespace velmora::bench
