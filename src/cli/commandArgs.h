#pragma once

#include "text/Expected.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// Takes an option's value; fails with what is wrong with it.
using OptionValueSetter = std::function<Expected<void>(const std::string& value)>;

/// Reads the options of a command: flags take no value, the others take theirs as the next
/// argument or after "="; the rest is positional, all of it after "--". Each handler fails with what
/// is wrong with its value; so does the whole when something is wrong with the arguments.
Expected<void> parseCommandArgs(const std::vector<std::string>& args,
                                const std::map<std::string, std::function<void()>, std::less<>>& flags,
                                const std::map<std::string, OptionValueSetter, std::less<>>& values,
                                std::vector<std::string>& positional);

} // namespace velmora
