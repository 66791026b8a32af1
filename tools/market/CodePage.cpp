/*
 * Converts between UTF-8 and GB18030 with iconv and carries on past bad input instead of failing.
 * Each public function keeps its own converter per thread, opened on first use and reset before
 * each call. convert runs iconv in a loop and doubles the output buffer when it fills. On an
 * invalid or cut sequence it writes a replacement, skips ahead and resets the converter. If
 * iconv_open fails, the result is "".
 */
#include "market/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <type_traits>

namespace velmora::market {

namespace {

// Deleter for a unique_ptr over the type iconv_t points to.
struct IconvCloser {
    void operator()(iconv_t handle) const { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Opening a converter loads a gconv module; one per thread and direction keeps every answer fast.
iconv_t converter(const char* to, const char* from, IconvHandle& slot) {
    // A failed open leaves the slot empty, so the next call tries again. The (iconv_t)-1 handle
    // returned makes convert give "".
    if (!slot) {
        iconv_t handle = iconv_open(to, from);
        if (handle == reinterpret_cast<iconv_t>(-1))
            return handle;
        slot.reset(handle);
    }
    // Resetting with null buffers clears any shift state left over from the previous call on this
    // thread.
    iconv(slot.get(), nullptr, nullptr, nullptr, nullptr);
    return slot.get();
}

// Converts with iconv; on a byte it cannot take, writes `replacement` and skips `skip(input)` bytes.
template <typename Skip>
std::string convert(iconv_t handle, std::string_view input, std::string_view replacement, Skip skip) {
    std::string out;
    if (handle == reinterpret_cast<iconv_t>(-1))
        return out;
    out.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t written = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
        // iconv advances outPtr; outLeft is what tells how far it wrote.
        written = out.size() - outLeft;
        // Any result other than -1 means all input was consumed.
        if (result != static_cast<std::size_t>(-1))
            break;
        // Output full: the buffer doubles and iconv resumes where it stopped.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: an invalid or incomplete sequence.
        out.resize(written);
        out += replacement;
        written = out.size();
        out.resize(written + inLeft * 2 + 16);
        // skip gives at least 1 and inLeft is nonzero after an error, so every error moves the
        // input forward.
        const std::size_t skipped = std::min(inLeft, skip(std::string_view(in, inLeft)));
        in += skipped;
        inLeft -= skipped;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(written);
    return out;
}

// Takes the sequence length from the lead: below 0x80 gives 1, below 0xE0 gives 2, below 0xF0
// gives 3, else 4. This is capped at the bytes left, with a minimum of 1. For example, at
// "\xE4\xB8" at the end: min(3, 2) = 2 bytes skipped, for one "?".
std::size_t utf8SequenceLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::max<std::size_t>(1, std::min(length, rest.size()));
}

} // namespace

// A thread_local slot per function keeps one converter per thread and direction.
std::string utf8ToGbk(std::string_view utf8) {
    thread_local IconvHandle slot;
    return convert(converter("GB18030", "UTF-8", slot), utf8, "?", utf8SequenceLength);
}

std::string gbkToUtf8(std::string_view gbk) {
    thread_local IconvHandle slot;
    // Each bad GB18030 byte gives one U+FFFD, and reading resumes at the next byte.
    return convert(converter("UTF-8", "GB18030", slot), gbk, "\xEF\xBF\xBD",
                   [](std::string_view) -> std::size_t { return 1; });
}

} // namespace velmora::market
