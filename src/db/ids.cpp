/*
 * Makes ids by filling 16 bytes from the kernel's random source, setting the UUID version and
 * variant bits and writing the bytes as hex.
 */
#include "db/ids.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace velmora {

std::string new_id() {
    std::array<std::uint8_t, 16> bytes;
    std::size_t filled = 0;
    // getrandom may give fewer bytes than asked, so each round continues after those already
    // filled.
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Groups of 8-4-4-4-12 digits: 32 digits and 4 hyphens make the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[bytes[i] >> 4];
        id += hex[bytes[i] & 0xF];
    }
    return id;
}

}  // namespace velmora
