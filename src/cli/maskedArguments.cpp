/*
 * Rewrites the password inside each --db value of argv by copying the masked text over the
 * argument's own bytes.
 */
#include "cli/maskedArguments.h"

#include "store/storeLocation.h"

#include <cstring>
#include <string_view>

namespace velmora {

void maskPasswordsInArguments(int argc, char** argv) {
    constexpr std::string_view kJoined = "--db=";
    for (int at = 1; at < argc; ++at) {
        const std::string_view arg = argv[at];
        // Arguments after "--" are targets, not options, so none of them is masked.
        if (arg == "--") {
            return;
        }
        char* value = nullptr;
        // A trailing --db with no value after it is left as it is.
        if (arg == "--db" && at + 1 < argc) {
            value = argv[++at];
        } else if (arg.starts_with(kJoined)) {
            value = argv[at] + kJoined.size();
        } else {
            continue;
        }
        const std::string masked = maskedPasswords(value);
        std::memcpy(value, masked.data(), masked.size());
    }
}

} // namespace velmora
