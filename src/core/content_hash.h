// The hash that tells one content from another in the records: SHA-256 (Nettle's, which uses the
// CPU's SHA instructions where it has them), fed as the bytes go by.
#pragma once

#include <nettle/sha2.h>

#include <QByteArray>
#include <cstddef>

namespace morvane {

class ContentHash {
public:
    ContentHash() { sha256_init(&state_); }

    void add(const char* data, std::size_t size) {
        sha256_update(&state_, size, reinterpret_cast<const std::uint8_t*>(data));
    }
    // A hole in a sparse file reads as zeros.
    void add_zeros(std::size_t size);

    // The 32 bytes themselves; the hash starts anew afterwards.
    QByteArray result();

    static QByteArray of(const QByteArray& data) {
        ContentHash hash;
        hash.add(data.constData(), static_cast<std::size_t>(data.size()));
        return hash.result();
    }

private:
    sha256_ctx state_;
};

}  // namespace morvane
