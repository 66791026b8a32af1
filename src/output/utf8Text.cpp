#include "output/utf8Text.h"

#include "text/gbkCodec.h"

namespace velmora {

std::string utf8FromText(std::string_view text) {
    // Straight from the text's bytes: every row's cells pass here, and a way through UTF-16 would
    // convert each of them twice.
    std::string utf8;
    detail::appendGbkAsUtf8(text, utf8);
    return utf8;
}

} // namespace velmora
