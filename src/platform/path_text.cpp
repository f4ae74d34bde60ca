/*
 * Converts between Qt strings, paths and raw bytes, and checks single entry names. Text goes
 * through the platform's own encoding, wide characters on Windows and encoded bytes on Unix, while
 * the byte pair copies the native units unchanged.
 */
#include "platform/path_text.h"

#include <QFile>
#include <cstring>

namespace morvane::platform {

namespace fs = std::filesystem;

fs::path to_path(const QString& text) {
#ifdef _WIN32
    return fs::path(text.toStdWString());
#else
    return fs::path(QFile::encodeName(text).toStdString());
#endif
}

QString to_qstring(const fs::path& path) {
    return name_text(path.native());
}

QString name_text(const fs::path::string_type& native) {
#ifdef _WIN32
    return QString::fromStdWString(native);
#else
    // What QFile::decodeName does (names are UTF-8 to Qt 6 on Unix), without copying the bytes
    // first.
    return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
#endif
}

// The size is in bytes, without a terminator: "ab" gives 4 on Windows and 2 on Unix. The bytes can
// therefore be read back only on a platform with the same path unit.
QByteArray native_bytes(const fs::path& path) {
    const fs::path::string_type& native = path.native();
    return QByteArray(reinterpret_cast<const char*>(native.data()),
                      static_cast<qsizetype>(native.size() * sizeof(fs::path::value_type)));
}

fs::path from_native_bytes(const QByteArray& bytes) {
    fs::path::string_type native(
        static_cast<std::size_t>(bytes.size()) / sizeof(fs::path::value_type),
        fs::path::value_type{});
    // Copied rather than cast, as the byte array need not be aligned for wide characters.
    std::memcpy(native.data(), bytes.constData(), native.size() * sizeof(fs::path::value_type));
    return fs::path(std::move(native));
}

bool is_plain_entry_name(const fs::path& name) {
    const fs::path::string_type& native = name.native();
    if (native.empty() || name == "." || name == "..") {
        return false;
    }
#ifdef _WIN32
    // A colon would mark a drive or a file stream, so "a:b" is refused here but accepted on Unix.
    return native.find_first_of(L"\\/:") == fs::path::string_type::npos;
#else
    return native.find('/') == fs::path::string_type::npos;
#endif
}

}  // namespace morvane::platform
