#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// Reads the options of a command: flags take no value, the others take theirs as the next
/// argument or after "="; the rest is positional, all of it after "--". Each handler returns what
/// is wrong with its value, if anything. Returns what is wrong with the arguments, if anything.
std::optional<std::string>
parseCommandArgs(const std::vector<std::string>& args,
                 const std::map<std::string, std::function<void()>, std::less<>>& flags,
                 const std::map<std::string, std::function<std::optional<std::string>(const std::string&)>,
                                std::less<>>& values,
                 std::vector<std::string>& positional);

} // namespace velmora
