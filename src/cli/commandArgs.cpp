/*
 * Splits a command's arguments into flags, valued options and positional words, calling each
 * option's handler as it is met and stopping at the first failure, which is returned as it stands.
 */
#include "cli/commandArgs.h"

namespace velmora {

Expected<void> parseCommandArgs(const std::vector<std::string>& args,
                                const std::map<std::string, std::function<void()>, std::less<>>& flags,
                                const std::map<std::string, OptionValueSetter, std::less<>>& values,
                                std::vector<std::string>& positional) {
    bool optionsEnded = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // A lone "-" or any word not starting with "-" is positional, and after "--" every word
        // is.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Flags match the whole argument, so "--help=x" is not a flag and falls through to the
        // valued-option lookup.
        if (const auto flag = flags.find(arg); flag != flags.end()) {
            flag->second();
            continue;
        }
        // "--db=a.db" gives the name "--db" and the value "a.db". "--db a.db" takes the next
        // argument instead, even one that starts with "-".
        const std::size_t equals = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(0, equals);
        const auto option = values.find(name);
        if (option == values.end()) {
            return Failure("unknown option " + std::string(name));
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (at + 1 < args.size()) {
            value = args[++at];
        } else {
            return Failure(std::string(name) + " needs a value");
        }
        if (auto taken = option->second(value); !taken) {
            return taken;
        }
    }
    return {};
}

} // namespace velmora
