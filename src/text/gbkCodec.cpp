#include "text/gbkCodec.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmora::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kTrailCount = 0xFF - kFirstTrail; // 0x40 to 0xFE
// A four-byte form is a lead byte (0x81-0xFE), a digit, a lead byte and a digit; its number counts
// through the forms in that order. The first 39420 numbers write BMP characters, those from 189000
// on (0x90 0x30 0x81 0x30) the characters beyond the BMP, in order.
constexpr std::uint32_t kLeadCount = 0xFF - kFirstLead;
constexpr std::uint32_t kFourByteBmpCount = 39420;
constexpr std::uint32_t kFourByteFirstBeyondBmp = 189000;

struct IconvClose {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Iconv = std::unique_ptr<void, IconvClose>;

Iconv openIconv(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    return Iconv(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

/// Converts one complete character; the output bytes, or "" when iconv rejects it.
std::string convertOne(const Iconv& cd, std::string_view in) {
    if (!cd) {
        return {};
    }
    iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    char output[8];
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = output;
    std::size_t outLeft = sizeof output;
    if (iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft) ==
            static_cast<std::size_t>(-1) ||
        inLeft != 0) {
        return {};
    }
    return std::string(output, outPtr);
}

/// The UTF-16LE unit in two bytes.
char16_t unitAt(const char* bytes) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1])
                                                                            << 8);
}

/// Converts `in` in one call where iconv can, so that its per-call overhead is paid once rather
/// than once a character. `take` receives each stretch converted whole (the input consumed and the
/// output made); `reject` each input unit of `unitSize` bytes that iconv refused, after which the
/// conversion goes on behind it.
template <typename Take, typename Reject>
void convertRuns(const Iconv& cd, std::string_view in, std::size_t unitSize, std::size_t outPerUnit,
                 Take take, Reject reject) {
    std::string output(in.size() / unitSize * outPerUnit, '\0');
    std::size_t at = 0;
    while (at < in.size()) {
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data() + at);
        std::size_t inLeft = in.size() - at;
        char* outPtr = output.data();
        std::size_t outLeft = output.size();
        const std::size_t result = iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft);
        const auto consumed = static_cast<std::size_t>(inPtr - (in.data() + at));
        take(in.substr(at, consumed), std::string_view(output.data(), output.size() - outLeft));
        at += consumed;
        if (result != static_cast<std::size_t>(-1) || at >= in.size()) {
            break;
        }
        // Refused, or cut short within a unit: that unit is asked on its own, the rest go on.
        const std::size_t unitStart = at - at % unitSize;
        reject(in.substr(unitStart, unitSize));
        at = unitStart + unitSize;
    }
}

/// The number of the four-byte form at `b`.
std::uint32_t fourByteNumberOf(const unsigned char* b) {
    return (((b[0] - kFirstLead) * 10u + (b[1] - '0')) * kLeadCount + (b[2] - kFirstLead)) * 10u +
           (b[3] - '0');
}

/// The code page 936 mappings of glibc, read once into tables: iconv's per-call overhead is far
/// above the cost of a table lookup, and page texts run to megabytes.
struct GbkTables {
    /// Characters of the single bytes 0x80 to 0xFF; 0 where the byte is no character alone.
    std::array<char16_t, 0x80> single{};
    /// Characters of the pairs lead 0x81-0xFE, trail 0x40-0xFE; 0 where the pair is unassigned.
    std::vector<char16_t> pairs = std::vector<char16_t>((0xFF - kFirstLead) * kTrailCount);
    /// Bytes of each BMP character held in one or two bytes: 0 none, below 0x100 one byte, else
    /// lead << 8 | trail.
    std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000);

    GbkTables() {
        const Iconv decoder = openIconv("UTF-16LE", "CP936");
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            single[byte - 0x80] = unitOf(convertOne(decoder, std::string(1, static_cast<char>(byte))));
        }
        learnPairs(decoder);
        learnEncoding();
    }

private:
    static char16_t unitOf(const std::string& utf16) { return utf16.size() == 2 ? unitAt(utf16.data()) : 0; }

    /// The character of every pair, each lead's pairs in one call. A pair that does not read as one
    /// UTF-16 unit on its own is asked alone, as all of them once were.
    void learnPairs(const Iconv& decoder) {
        std::string leadPairs(2 * kTrailCount, '\0');
        for (unsigned lead = kFirstLead; lead <= 0xFE; ++lead) {
            for (unsigned trail = kFirstTrail; trail <= 0xFE; ++trail) {
                leadPairs[2 * (trail - kFirstTrail)] = static_cast<char>(lead);
                leadPairs[2 * (trail - kFirstTrail) + 1] = static_cast<char>(trail);
            }
            char16_t* const row = pairs.data() + (lead - kFirstLead) * kTrailCount;
            const auto indexOf = [&](std::string_view pair) {
                return static_cast<std::size_t>(pair.data() - leadPairs.data()) / 2;
            };
            const auto alone = [&](std::string_view pair) {
                row[indexOf(pair)] = unitOf(convertOne(decoder, pair));
            };
            convertRuns(
                decoder, leadPairs, 2, 4,
                [&](std::string_view in, std::string_view out) {
                    if (in.size() % 2 == 0 && out.size() == in.size()) {
                        for (std::size_t k = 0; k < in.size() / 2; ++k) {
                            row[indexOf(in) + k] = unitAt(out.data() + 2 * k);
                        }
                        return;
                    }
                    for (std::size_t k = 0; k + 2 <= in.size(); k += 2) {
                        alone(in.substr(k, 2));
                    }
                },
                alone);
        }
    }

    /// The bytes the encoder gives every character that some bytes read as, all asked in one
    /// call; the encoder decides where several byte pairs read as one character. Its answer is
    /// split by the lead bytes and checked against what the bytes read as; should any not read
    /// back, every character is asked on its own instead.
    void learnEncoding() {
        std::u16string asked;
        std::vector<bool> seen(0x10000);
        const auto add = [&](char16_t c) {
            if (c >= 0x80 && !seen[c]) {
                seen[c] = true;
                asked.push_back(c);
            }
        };
        for (const char16_t c : single) {
            add(c);
        }
        for (const char16_t c : pairs) {
            add(c);
        }
        const Iconv encoder = openIconv("CP936", "UTF-16LE");
        const std::string_view in(reinterpret_cast<const char*>(asked.data()), asked.size() * 2);
        bool readsBack = true;
        const auto record = [&](char16_t c, std::string_view bytes) {
            if (bytes.size() == 1) {
                encode[c] = static_cast<unsigned char>(bytes[0]);
            } else if (bytes.size() == 2) {
                encode[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                       static_cast<unsigned char>(bytes[1]));
            }
        };
        const auto alone = [&](std::string_view utf16) {
            record(unitAt(utf16.data()), convertOne(encoder, utf16));
        };
        convertRuns(
            encoder, in, 2, 4,
            [&](std::string_view units, std::string_view out) {
                std::size_t read = 0;
                for (std::size_t k = 0; k + 2 <= units.size(); k += 2) {
                    const char16_t c = unitAt(units.data() + k);
                    const std::size_t length =
                        read < out.size() && static_cast<unsigned char>(out[read]) >= kFirstLead ? 2 : 1;
                    if (read + length > out.size() || readAs(out.substr(read, length)) != c) {
                        readsBack = false;
                        return;
                    }
                    record(c, out.substr(read, length));
                    read += length;
                }
                readsBack = readsBack && read == out.size() && units.size() % 2 == 0;
            },
            alone);
        if (!readsBack) {
            std::fill(encode.begin(), encode.end(), 0);
            for (const char16_t c : asked) {
                const char utf16[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
                alone(std::string_view(utf16, 2));
            }
        }
    }

    /// The character one or two bytes read as by the tables so far; 0 for none.
    char16_t readAs(std::string_view bytes) const {
        const auto lead = static_cast<unsigned char>(bytes[0]);
        if (bytes.size() == 1) {
            return lead >= 0x80 ? single[lead - 0x80] : 0;
        }
        const auto trail = static_cast<unsigned char>(bytes[1]);
        if (lead < kFirstLead || lead > 0xFE || trail < kFirstTrail || trail > 0xFE) {
            return 0;
        }
        return pairs[(lead - kFirstLead) * kTrailCount + trail - kFirstTrail];
    }
};

const GbkTables& tables() {
    static const GbkTables instance;
    return instance;
}

bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

bool isFourByteLead(unsigned char b) {
    return b >= kFirstLead && b <= 0xFE;
}

/// GB18030's forms of the BMP characters code page 936 lacks: pairs code page 936 leaves
/// unassigned, and four-byte forms. A character code page 936 holds keeps its bytes, so GB18030's
/// second form of the euro sign (A2 E3) stays unassigned and every text has one spelling. Each is
/// asked of iconv when a text first needs it and remembered by the thread: most texts need a few or
/// none, and asking for all of them at once costs more than all the other tables.
class Gb18030Forms {
public:
    /// The form of `c`, a pair or four bytes; "" when code page 936 holds it or GB18030 has none.
    const std::string& formOf(char16_t c) {
        auto [known, fresh] = forms_.try_emplace(c);
        if (fresh && lacking(c)) {
            const char utf16[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            std::string bytes = convertOne(encoder_, std::string_view(utf16, 2));
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
            if (bytes.size() == 4 && isDigit(b[1])) {
                if (fourByteNumberOf(b) < kFourByteBmpCount) {
                    known->second = std::move(bytes);
                }
            } else if (bytes.size() == 2 && b[0] >= kFirstLead && b[1] >= kFirstTrail &&
                       tables().pairs[(b[0] - kFirstLead) * kTrailCount + b[1] - kFirstTrail] == 0) {
                known->second = std::move(bytes);
            }
        }
        return known->second;
    }

    /// The character whose form is `form` (a pair code page 936 leaves unassigned, or a four-byte
    /// form numbered below kFourByteBmpCount); 0 for none.
    char16_t charOf(std::string_view form) {
        const auto* b = reinterpret_cast<const unsigned char*>(form.data());
        const std::uint32_t key = form.size() == 2 ? (b[0] << 8 | b[1]) : 0x10000 + fourByteNumberOf(b);
        auto [known, fresh] = chars_.try_emplace(key, char16_t(0));
        if (fresh) {
            const std::string utf16 = convertOne(decoder_, form);
            const char16_t c = utf16.size() == 2 ? unitAt(utf16.data()) : 0;
            // Only a form that the character is written in reads as it, so each has one spelling.
            if (c != 0 && lacking(c) && formOf(c) == form) {
                known->second = c;
            }
        }
        return known->second;
    }

private:
    /// True for a character code page 936 lacks that a form may stand for.
    static bool lacking(char16_t c) {
        return c >= 0x80 && tables().encode[c] == 0 && (c < 0xD800 || c > 0xDFFF) && c != kReplacement;
    }

    Iconv encoder_ = openIconv("GB18030", "UTF-16LE");
    Iconv decoder_ = openIconv("UTF-16LE", "GB18030");
    std::unordered_map<char16_t, std::string> forms_;
    std::unordered_map<std::uint32_t, char16_t> chars_;
};

Gb18030Forms& gb18030Forms() {
    thread_local Gb18030Forms forms;
    return forms;
}

/// Reads one character at `p` (a byte of 0x80 or above); returns the bytes used.
std::size_t decodeGbk(const GbkTables& t, const unsigned char* p, const unsigned char* end, char32_t& c) {
    const unsigned lead = p[0];
    if (const char16_t alone = t.single[lead - 0x80]; alone != 0) {
        c = alone;
        return 1;
    }
    if (lead >= kFirstLead && lead <= 0xFE && end - p >= 2 && p[1] >= kFirstTrail && p[1] <= 0xFE &&
        p[1] != 0x7F) {
        const std::size_t at = (lead - kFirstLead) * kTrailCount + p[1] - kFirstTrail;
        const char16_t pair =
            t.pairs[at] != 0 ? t.pairs[at]
                             : gb18030Forms().charOf(std::string_view(reinterpret_cast<const char*>(p), 2));
        c = pair != 0 ? pair : kReplacement;
        return 2;
    }
    if (isFourByteLead(lead) && end - p >= 4 && isDigit(p[1]) && isFourByteLead(p[2]) && isDigit(p[3])) {
        const std::uint32_t number = fourByteNumberOf(p);
        if (number < kFourByteBmpCount) {
            const char16_t bmp = gb18030Forms().charOf(std::string_view(reinterpret_cast<const char*>(p), 4));
            c = bmp != 0 ? bmp : kReplacement;
        } else if (number >= kFourByteFirstBeyondBmp && number - kFourByteFirstBeyondBmp < 0x100000) {
            c = 0x10000 + (number - kFourByteFirstBeyondBmp);
        } else {
            c = kReplacement;
        }
        return 4;
    }
    c = kReplacement;
    return 1;
}

/// Reads one character of UTF-8 at `p` (a byte of 0x80 or above); returns the bytes used. An
/// ill-formed sequence gives U+FFFD and uses the bytes up to the first one that cannot continue it.
std::size_t decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& c) {
    const unsigned first = p[0];
    unsigned low = 0x80;
    unsigned high = 0xBF;
    int continuations = 0;
    char32_t value = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        continuations = 1;
        value = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        continuations = 2;
        value = first & 0x0F;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        continuations = 3;
        value = first & 0x07;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        c = kReplacement;
        return 1;
    }
    std::size_t used = 1;
    for (int k = 0; k < continuations; ++k) {
        if (p + used == end || p[used] < low || p[used] > high) {
            c = kReplacement;
            return used;
        }
        value = value << 6 | (p[used] & 0x3F);
        ++used;
        low = 0x80;
        high = 0xBF;
    }
    c = value;
    return used;
}

/// Length of the run of ASCII bytes at the start of [p, end), checked eight bytes at a time.
std::size_t asciiRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
    while (end - q >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        q += 8;
    }
    while (q < end && *q < 0x80) {
        ++q;
    }
    return static_cast<std::size_t>(q - p);
}

char* writeUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

/// Writes a character that code page 936 lacks at `out`, which has room for four bytes: GB18030's
/// pair or four-byte form, or "?" when it has neither. U+FFFD stands for bytes that were no character
/// and stays "?", as code page 936 writes it. Returns the end of what was written.
char* writeLacking(char* out, char32_t c) {
    if (c < 0x10000) {
        const std::string& form = gb18030Forms().formOf(static_cast<char16_t>(c));
        if (!form.empty()) {
            std::memcpy(out, form.data(), form.size());
            return out + form.size();
        }
    } else if (c <= 0x10FFFF) {
        // Beyond the BMP the forms count up from kFourByteFirstBeyondBmp in the characters' order.
        std::uint32_t number = kFourByteFirstBeyondBmp + (c - 0x10000);
        out[3] = static_cast<char>('0' + number % 10);
        number /= 10;
        out[2] = static_cast<char>(kFirstLead + number % kLeadCount);
        number /= kLeadCount;
        out[1] = static_cast<char>('0' + number % 10);
        out[0] = static_cast<char>(kFirstLead + number / 10);
        return out + 4;
    }
    *out = '?';
    return out + 1;
}

/// Writes one character at `out`, which has room for four bytes; returns the end of what was written.
char* writeGbk(const GbkTables& t, char* out, char32_t c) {
    const std::uint16_t bytes = c < 0x10000 ? t.encode[c] : 0;
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (bytes >= 0x100) {
        *out++ = static_cast<char>(bytes >> 8);
        *out++ = static_cast<char>(bytes & 0xFF);
    } else if (bytes != 0) {
        *out++ = static_cast<char>(bytes);
    } else {
        out = writeLacking(out, c);
    }
    return out;
}

/// Grows `out` so that `o` has at least `room` bytes after it; `o` and `limit` (the end of `out`)
/// follow the grown string.
void makeRoom(std::string& out, char*& o, char*& limit, std::size_t room) {
    const auto done = static_cast<std::size_t>(o - out.data());
    if (out.size() - done < room) {
        out.resize(done + room);
    }
    o = out.data() + done;
    limit = out.data() + out.size();
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
}

/// Reads one character of UTF-16 at `p`; returns the units used.
std::size_t decodeUtf16(const char16_t* p, const char16_t* end, char32_t& c) {
    const char16_t first = p[0];
    if (first < 0xD800 || first > 0xDFFF) {
        c = first;
        return 1;
    }
    if (first <= 0xDBFF && end - p >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        c = 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (p[1] - 0xDC00);
        return 2;
    }
    c = kReplacement;
    return 1;
}

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

void appendGbkAsUtf8(std::string_view gbk, std::string& out) {
    const GbkTables& t = tables();
    const std::size_t base = out.size();
    // A pair gives three bytes and ASCII one, so a text nearly always fits in one and a half times
    // its bytes; what each character leaves is kept at least that for the rest, and grows where a
    // single byte gave three. Room for the worst case of every byte would be zeroed first, and page
    // texts run to megabytes.
    const auto roomFor = [](std::size_t left) { return left + left / 2 + 4; };
    out.resize(base + roomFor(gbk.size()));
    char* o = out.data() + base;
    char* limit = out.data() + out.size();
    const unsigned char* p = bytesOf(gbk);
    const unsigned char* const end = p + gbk.size();
    while (p < end) {
        const std::size_t ascii = asciiRun(p, end);
        std::memcpy(o, p, ascii);
        o += ascii;
        p += ascii;
        if (p == end) {
            break;
        }
        char32_t c;
        p += decodeGbk(t, p, end, c);
        o = writeUtf8(o, c);
        const auto left = static_cast<std::size_t>(end - p);
        if (static_cast<std::size_t>(limit - o) < roomFor(left)) {
            makeRoom(out, o, limit, 3 * left + 4);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

void appendUtf8AsGbk(std::string_view utf8, std::string& out) {
    const GbkTables& t = tables();
    const std::size_t base = out.size();
    // A character in one or two bytes never outgrows its UTF-8, so the rest of the input always
    // fits; a four-byte form can take twice its UTF-8, so room is made after one where needed.
    out.resize(base + utf8.size() + 4);
    char* o = out.data() + base;
    char* limit = out.data() + out.size();
    const unsigned char* p = bytesOf(utf8);
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        const std::size_t ascii = asciiRun(p, end);
        std::memcpy(o, p, ascii);
        o += ascii;
        p += ascii;
        if (p == end) {
            break;
        }
        char32_t c;
        p += decodeUtf8(p, end, c);
        const std::uint16_t bytes = c < 0x10000 ? t.encode[c] : 0;
        if (bytes >= 0x100) {
            *o++ = static_cast<char>(bytes >> 8);
            *o++ = static_cast<char>(bytes & 0xFF);
        } else if (bytes != 0) {
            *o++ = static_cast<char>(bytes);
        } else {
            o = writeLacking(o, c);
            const auto left = static_cast<std::size_t>(end - p);
            if (static_cast<std::size_t>(limit - o) < left + 4) {
                makeRoom(out, o, limit, 2 * left + 4);
            }
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

void appendUtf16AsGbk(std::u16string_view utf16, std::string& out) {
    const GbkTables& t = tables();
    const std::size_t base = out.size();
    // Two bytes a unit, with room made where four-byte forms leave the rest too little.
    out.resize(base + utf16.size() * 2 + 4);
    char* o = out.data() + base;
    char* limit = out.data() + out.size();
    const char16_t* p = utf16.data();
    const char16_t* const end = p + utf16.size();
    while (p < end) {
        char32_t c;
        p += decodeUtf16(p, end, c);
        o = writeGbk(t, o, c);
        const auto left = static_cast<std::size_t>(end - p);
        if (static_cast<std::size_t>(limit - o) < 2 * left + 4) {
            makeRoom(out, o, limit, 4 * left + 4);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

std::u16string gbkToUtf16(std::string_view gbk) {
    const GbkTables& t = tables();
    // No character gives more units than it has bytes.
    std::u16string out(gbk.size(), u'\0');
    char16_t* o = out.data();
    const unsigned char* p = bytesOf(gbk);
    const unsigned char* const end = p + gbk.size();
    while (p < end) {
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        char32_t c;
        p += decodeGbk(t, p, end, c);
        if (c < 0x10000) {
            *o++ = static_cast<char16_t>(c);
        } else {
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const unsigned char* p = bytesOf(utf8);
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            out.push_back(*p++);
            continue;
        }
        char32_t c;
        p += decodeUtf8(p, end, c);
        appendUtf16(out, c);
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out(utf16.size() * 3, '\0');
    char* o = out.data();
    const char16_t* p = utf16.data();
    const char16_t* const end = p + utf16.size();
    while (p < end) {
        char32_t c;
        p += decodeUtf16(p, end, c);
        o = writeUtf8(o, c);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::size_t gbkOffsetOfUtf8Offset(std::string_view gbk, std::size_t utf8Offset) {
    const GbkTables& t = tables();
    const unsigned char* const begin = bytesOf(gbk);
    const unsigned char* const end = begin + gbk.size();
    const unsigned char* p = begin;
    std::size_t utf8 = 0;
    while (p < end && utf8 < utf8Offset) {
        if (*p < 0x80) {
            ++p;
            ++utf8;
            continue;
        }
        char32_t c;
        p += decodeGbk(t, p, end, c);
        char encoded[4];
        utf8 += static_cast<std::size_t>(writeUtf8(encoded, c) - encoded);
    }
    return static_cast<std::size_t>(p - begin);
}

} // namespace velmora::detail
