#include "collectors/listingFields.h"

#include "collectors/itemAddress.h"
#include "text/RegexObject.h"
#include "text/codePages.h"
#include "text/jsonString.h"

#include <string>

namespace velmora {

namespace {

/// The value of a string member of the object, as written (JSON escapes and all); "" when absent.
Text stringMember(std::string_view object, std::string_view key) {
    RegexObject matcher;
    matcher.execute("\"" + std::string(key) + R"re("\s*:\s*"((?:[^"\\\r\n]|\\.)*)")re", object, true, true,
                    false);
    return matcher.subMatchText(1, 1);
}

/// An address of the page data ready to open: "" stays "".
Text address(std::string_view written) {
    return written.empty() ? Text() : itemAddress(written);
}

} // namespace

std::string_view listingObject(std::string_view pageText, std::size_t from) {
    int depth = 0;
    bool inString = false;
    for (std::size_t at = from; at < pageText.size(); ++at) {
        const char c = pageText[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A character of two bytes, or a half of a four-byte form: its second byte may look like
            // a brace, a quote's backslash or a bracket.
            ++at;
        } else if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth-- == 0) {
            return pageText.substr(from, at - from);
        }
    }
    return pageText.substr(std::min(from, pageText.size()));
}

Text listingField(std::string_view listing, Field field) {
    switch (field) {
    case Field::Price:
        return decodeJsonString(stringMember(listing, "view_price"));
    case Field::Paid:
        return decodeJsonString(stringMember(listing, "view_sales"));
    case Field::Location:
        return decodeJsonString(stringMember(listing, "item_loc"));
    case Field::ShopType: {
        // The shop card holds it, inside the listing's object.
        RegexObject matcher;
        matcher.execute(R"re("isTmall"\s*:\s*(true|false)\b)re", listing, true, true, false);
        const Text tmall = matcher.subMatchText(1, 1);
        return tmall.empty() ? Text() : utf8ToAnsi(tmall == "true" ? "天猫" : "淘宝");
    }
    case Field::Picture:
        return address(stringMember(listing, "pic_url"));
    case Field::ShopLink:
        return address(stringMember(listing, "shopLink"));
    }
    return {};
}

} // namespace velmora
