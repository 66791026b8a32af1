#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A queued job keeps the run options and the target of one velmora-cli run; a worker runs it with
// settings of its own. The two meet only here.

/// The first option of a job's arguments that a job may not carry, as given ("--db=x.sqlite"): those
/// the worker sets for every job (--db, --record, --output, --cookies, --market-domain; a job's
/// --market-domain would send the worker's sign-in cookies to any host) and those that would end the
/// job without running it (--resume, --help). std::nullopt when there is none.
std::optional<std::string> workerOwnedOption(const std::vector<std::string>& jobArgs);

/// The arguments a worker runs a job with: the job's options, then the worker's own options and its
/// store, then "--" and the target, so that where both give an option (--delay) the worker's holds.
std::vector<std::string> jobRunArgs(const std::vector<std::string>& jobArgs,
                                    const std::vector<std::string>& workerOptions, const std::string& db);

} // namespace velmora
