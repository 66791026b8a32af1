// Test helpers that run regular expressions through PCRE2 and convert text through iconv, so tests
// can check collector patterns and the GB18030 and percent-encoded forms of search keywords. The
// three deleters let unique_ptr free the compiled pattern, the match data and the iconv handle on
// every return path. convertStrict is the single conversion step behind isValidUtf8,
// strictGbkToUtf8 and encodeKeyword. matchAll, percentDecoded and withoutBackslashes stand alone.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "TestText.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <pcre2.h>
#include <type_traits>

namespace velmora::market::test {

namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct IconvClose {
    void operator()(iconv_t handle) const { iconv_close(handle); }
};

// Converts in a single iconv call with no error-skipping suffix on the encoding names. An invalid
// or unconvertible sequence, a sequence cut off at the end, or an output buffer that runs out all
// give std::nullopt rather than partial text.
std::optional<std::string> convertStrict(const char* to, const char* from, std::string_view input) {
    std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose> handle(iconv_open(to, from));
    std::string out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(handle.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    // Trims the unused tail of the buffer, which has four bytes of room per input byte plus 16.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::vector<std::vector<std::string>> matchAll(std::string_view pattern, std::string_view subject) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeFree> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                                             pattern.size(), PCRE2_CASELESS | PCRE2_MULTILINE,
                                                             &error, &errorOffset, nullptr));
    std::vector<std::vector<std::string>> matches;
    // A pattern that does not compile gives an empty list, just as a pattern that matches nothing
    // does.
    if (!code)
        return matches;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    PCRE2_SIZE offset = 0;
    while (offset <= subject.size()) {
        const int count = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                      subject.size(), offset, 0, data.get(), nullptr);
        if (count <= 0)
            break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        std::vector<std::string> groups;
        // count is one more than the highest group that took part, so trailing groups that did not
        // match are left out; group 0, the whole match, is never added.
        for (int group = 1; group < count; ++group)
            groups.emplace_back(
                subject.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]));
        matches.push_back(std::move(groups));
        // An empty match would be found again at the same offset forever, so the search then
        // resumes one byte past it; an empty match at 5 continues from 6.
        offset = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
    }
    return matches;
}

bool isValidUtf8(std::string_view bytes) {
    return convertStrict("UTF-16LE", "UTF-8", bytes).has_value();
}

std::optional<std::string> strictGbkToUtf8(std::string_view gbk) {
    return convertStrict("UTF-8", "GB18030", gbk);
}

std::string encodeKeyword(std::string_view utf8) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Encodes each byte of the GB18030 form, and gives an empty result if that conversion fails.
    // Example: "a/b c" gives "a%2Fb+c", because the slash 0x2F splits into hex digits 2 and F.
    for (char c : convertStrict("GB18030", "UTF-8", utf8).value_or("")) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_')
            out += c;
        else if (c == ' ')
            out += '+';
        else
            out += {'%', hex[byte >> 4], hex[byte & 15]};
    }
    return out;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string withoutBackslashes(std::string text) {
    std::erase(text, '\\');
    return text;
}

} // namespace velmora::market::test
