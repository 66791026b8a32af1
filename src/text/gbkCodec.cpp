#include "text/gbkCodec.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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

/// The code page 936 mappings of glibc, and GB18030's forms for every character code page 936
/// lacks, read once into tables: iconv's per-call overhead is far above the cost of a table lookup,
/// and page texts run to megabytes.
struct GbkTables {
    /// Characters of the single bytes 0x80 to 0xFF; 0 where the byte is no character alone.
    std::array<char16_t, 0x80> single{};
    /// Characters of the pairs lead 0x81-0xFE, trail 0x40-0xFE; 0 where the pair is unassigned.
    std::vector<char16_t> pairs = std::vector<char16_t>((0xFF - kFirstLead) * kTrailCount);
    /// Bytes of each BMP character held in one or two bytes: 0 none, below 0x100 one byte, else
    /// lead << 8 | trail.
    std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000);
    /// Number plus one of the four-byte form of each BMP character written so; 0 for the others.
    std::vector<std::uint16_t> fourByteNumber = std::vector<std::uint16_t>(0x10000);
    /// Characters of the four-byte forms numbered below kFourByteBmpCount; 0 where unassigned.
    std::vector<char16_t> fourByteChars = std::vector<char16_t>(kFourByteBmpCount);

    GbkTables() {
        const Iconv decoder = openIconv("UTF-16LE", "CP936");
        const auto unit = [](const std::string& utf16) -> char16_t {
            return utf16.size() == 2 ? static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) |
                                                             static_cast<unsigned char>(utf16[1]) << 8)
                                     : 0;
        };
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            single[byte - 0x80] = unit(convertOne(decoder, std::string(1, static_cast<char>(byte))));
        }
        for (unsigned lead = kFirstLead; lead <= 0xFE; ++lead) {
            for (unsigned trail = kFirstTrail; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                pairs[(lead - kFirstLead) * kTrailCount + trail - kFirstTrail] =
                    unit(convertOne(decoder, std::string_view(pair, 2)));
            }
        }
        // The encoder decides where several byte pairs read as one character; every character
        // that some bytes read as is asked once.
        const Iconv encoder = openIconv("CP936", "UTF-16LE");
        const auto learn = [&](char16_t c) {
            if (c < 0x80 || encode[c] != 0) {
                return;
            }
            const char utf16[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            const std::string bytes = convertOne(encoder, std::string_view(utf16, 2));
            if (bytes.size() == 1) {
                encode[c] = static_cast<unsigned char>(bytes[0]);
            } else if (bytes.size() == 2) {
                encode[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                       static_cast<unsigned char>(bytes[1]));
            }
        };
        for (const char16_t c : single) {
            learn(c);
        }
        for (const char16_t c : pairs) {
            learn(c);
        }
        learnGb18030();
    }

private:
    /// GB18030's forms of the BMP characters code page 936 lacks: pairs code page 936 leaves
    /// unassigned, and four-byte forms. A character code page 936 holds keeps its bytes, so GB18030's
    /// second form of the euro sign (A2 E3) stays unassigned and every text has one spelling.
    void learnGb18030() {
        std::u16string missing;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (encode[c] == 0 && (c < 0xD800 || c > 0xDFFF) && c != kReplacement) {
                missing.push_back(static_cast<char16_t>(c));
            }
        }
        // One call for all of them: the forms are told apart by their second byte.
        const Iconv encoder = openIconv("GB18030", "UTF-16LE");
        if (!encoder) {
            return;
        }
        const auto cd = static_cast<iconv_t>(encoder.get());
        std::string bytes(missing.size() * 4, '\0');
        char* in = reinterpret_cast<char*>(missing.data());
        std::size_t inLeft = missing.size() * 2;
        char* out = bytes.data();
        std::size_t outLeft = bytes.size();
        std::size_t next = 0; // the first character whose bytes are not read yet
        std::size_t read = 0; // how far the bytes are read
        const auto take = [&] {
            const std::size_t done = (missing.size() * 2 - inLeft) / 2;
            const std::size_t written = bytes.size() - outLeft;
            for (; next < done && read < written; ++next) {
                const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + read);
                if (written - read >= 4 && b[1] >= '0' && b[1] <= '9') {
                    const std::uint32_t number = fourByteNumberOf(b);
                    if (number < kFourByteBmpCount) {
                        fourByteChars[number] = missing[next];
                        fourByteNumber[missing[next]] = static_cast<std::uint16_t>(number + 1);
                    }
                    read += 4;
                } else if (written - read >= 2) {
                    const std::size_t at = (b[0] - kFirstLead) * kTrailCount + b[1] - kFirstTrail;
                    if (b[0] >= kFirstLead && b[1] >= kFirstTrail && pairs[at] == 0) {
                        pairs[at] = missing[next];
                        encode[missing[next]] = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
                    }
                    read += 2;
                } else {
                    break;
                }
            }
        };
        while (inLeft > 0) {
            const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
            take();
            if (result != static_cast<std::size_t>(-1)) {
                break;
            }
            // A character GB18030 cannot write stays unwritten; the rest go on.
            in += 2;
            inLeft -= 2;
            next = (missing.size() * 2 - inLeft) / 2;
        }
    }

public:
    /// The number of the four-byte form at `b`.
    static std::uint32_t fourByteNumberOf(const unsigned char* b) {
        return (((b[0] - kFirstLead) * 10u + (b[1] - '0')) * kLeadCount + (b[2] - kFirstLead)) * 10u +
               (b[3] - '0');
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

/// Reads one character at `p` (a byte of 0x80 or above); returns the bytes used.
std::size_t decodeGbk(const GbkTables& t, const unsigned char* p, const unsigned char* end, char32_t& c) {
    const unsigned lead = p[0];
    if (const char16_t alone = t.single[lead - 0x80]; alone != 0) {
        c = alone;
        return 1;
    }
    if (lead >= kFirstLead && lead <= 0xFE && end - p >= 2 && p[1] >= kFirstTrail && p[1] <= 0xFE &&
        p[1] != 0x7F) {
        const char16_t pair = t.pairs[(lead - kFirstLead) * kTrailCount + p[1] - kFirstTrail];
        c = pair != 0 ? pair : kReplacement;
        return 2;
    }
    if (isFourByteLead(lead) && end - p >= 4 && isDigit(p[1]) && isFourByteLead(p[2]) && isDigit(p[3])) {
        const std::uint32_t number = GbkTables::fourByteNumberOf(p);
        if (number < kFourByteBmpCount) {
            const char16_t bmp = t.fourByteChars[number];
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

/// The four-byte form of a character code page 936 lacks, written to `out`; false when it has none.
/// U+FFFD stands for bytes that were no character and stays "?", as code page 936 writes it.
bool fourByteForm(const GbkTables& t, char32_t c, char* out) {
    std::uint32_t number = 0;
    if (c < 0x10000) {
        if (t.fourByteNumber[c] == 0) {
            return false;
        }
        number = t.fourByteNumber[c] - 1u;
    } else if (c <= 0x10FFFF) {
        number = kFourByteFirstBeyondBmp + (c - 0x10000);
    } else {
        return false;
    }
    out[3] = static_cast<char>('0' + number % 10);
    number /= 10;
    out[2] = static_cast<char>(kFirstLead + number % kLeadCount);
    number /= kLeadCount;
    out[1] = static_cast<char>('0' + number % 10);
    out[0] = static_cast<char>(kFirstLead + number / 10);
    return true;
}

/// Writes a character that code page 936 lacks at `out`, which has room for four bytes: its
/// four-byte form, or "?" when it has none. Returns the end of what was written.
char* writeLacking(const GbkTables& t, char* out, char32_t c) {
    if (fourByteForm(t, c, out)) {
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
        out = writeLacking(t, out, c);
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
    // No character grows beyond three times its bytes: a pair gives at most three, a single byte at
    // most three (U+20AC, U+FFFD), a four-byte form at most four.
    out.resize(base + gbk.size() * 3);
    char* o = out.data() + base;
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
            o = writeLacking(t, o, c);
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
    std::u16string out;
    out.reserve(gbk.size());
    const unsigned char* p = bytesOf(gbk);
    const unsigned char* const end = p + gbk.size();
    while (p < end) {
        if (*p < 0x80) {
            out.push_back(*p++);
            continue;
        }
        char32_t c;
        p += decodeGbk(t, p, end, c);
        appendUtf16(out, c);
    }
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
