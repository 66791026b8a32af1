/*
 * Computes an MD5 digest with OpenSSL's one-shot EVP_Digest, then writes each digest byte as two
 * lower-case hexadecimal digits.
 */
#include "market/Md5.h"

#include <openssl/evp.h>

#include <cstdio>

namespace velmora::market {

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        // The three-byte buffer holds two digits and the terminator, so byte 0x0a becomes "0a" and
        // never a lone "a".
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

} // namespace velmora::market
