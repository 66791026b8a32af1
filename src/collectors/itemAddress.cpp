#include "collectors/itemAddress.h"

#include "text/decodeEscapes.h"
#include "text/letterCase.h"

namespace velmora {

Text itemAddress(std::string_view link) {
    Text address = decodeStringEscapes(link);
    // Paid listings link through an absolute click-through address; every other link leaves the
    // scheme to the page it stands in.
    const Text start = toLowerCase(std::string_view(address).substr(0, 8));
    if (start.starts_with("http://") || start.starts_with("https://")) {
        return address;
    }
    return "http:" + address;
}

} // namespace velmora
