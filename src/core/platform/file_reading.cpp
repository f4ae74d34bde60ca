// A regular file read whole, for its hash or its bytes, through the system's own piece reader.
#include "content_hash.h"
#include "platform/folder.h"

namespace morvane::platform {

namespace {

// Every piece of the file to `take`; false, with the reason in `error`, where it stopped.
bool read_whole(const InFile& in, std::error_code* error, const PieceTaker& take) {
    if (const std::error_code failed = read_pieces(in, take)) {
        if (error != nullptr) {
            *error = failed;
        }
        return false;
    }
    return true;
}

}  // namespace

std::optional<QByteArray> hash_content(const InFile& in, std::error_code* error) {
    ContentHash hash;
    if (!read_whole(in, error, [&](const char* data, std::size_t size) {
            hash.add(data, size);
            return std::error_code{};
        })) {
        return std::nullopt;
    }
    return hash.result();
}

std::optional<QByteArray> read_content(const InFile& in, std::error_code* error) {
    QByteArray content;
    content.reserve(static_cast<qsizetype>(in.state().stamp.size));
    if (!read_whole(in, error, [&](const char* data, std::size_t size) {
            content.append(data, static_cast<qsizetype>(size));
            return std::error_code{};
        })) {
        return std::nullopt;
    }
    return content;
}

}  // namespace morvane::platform
