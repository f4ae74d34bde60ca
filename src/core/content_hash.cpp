/*
 * Feeds runs of zeros to the running SHA-256 state and reads the digest out of it.
 */
#include "content_hash.h"

#include <algorithm>
#include <array>

namespace morvane {

void ContentHash::add_zeros(std::size_t size) {
    static const std::array<char, 64 * 1024> zeros{};
    // 150,000 zeros go in as pieces of 65,536, 65,536 and 18,928.
    while (size > 0) {
        const std::size_t part = std::min(size, zeros.size());
        add(zeros.data(), part);
        size -= part;
    }
}

QByteArray ContentHash::result() {
    QByteArray digest(SHA256_DIGEST_SIZE, Qt::Uninitialized);
    sha256_digest(&state_, SHA256_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

}  // namespace morvane
