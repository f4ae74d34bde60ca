#include "platform/path_text.h"

#include <cstring>

namespace morvane::platform {

namespace fs = std::filesystem;

QString to_qstring(const fs::path& path) {
    return name_text(path.native());
}

QByteArray native_bytes(const fs::path& path) {
    const fs::path::string_type& native = path.native();
    return QByteArray(reinterpret_cast<const char*>(native.data()),
                      static_cast<qsizetype>(native.size() * sizeof(fs::path::value_type)));
}

fs::path from_native_bytes(const QByteArray& bytes) {
    fs::path::string_type native(
        static_cast<std::size_t>(bytes.size()) / sizeof(fs::path::value_type),
        fs::path::value_type{});
    std::memcpy(native.data(), bytes.constData(), native.size() * sizeof(fs::path::value_type));
    return fs::path(std::move(native));
}

}  // namespace morvane::platform
