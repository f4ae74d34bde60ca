#include "platform/path_text.h"

#include <QFile>

namespace morvane::platform {

namespace fs = std::filesystem;

fs::path to_path(const QString& text) {
    return fs::path(QFile::encodeName(text).toStdString());
}

QString name_text(const fs::path::string_type& native) {
    // What QFile::decodeName does (names are UTF-8 to Qt 6 on Unix), without copying the bytes
    // first.
    return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

bool is_plain_entry_name(const fs::path& name) {
    const fs::path::string_type& native = name.native();
    return !native.empty() && name != "." && name != ".." &&
           native.find('/') == fs::path::string_type::npos;
}

fs::path::string_type name_key(fs::path::string_type native) {
    return native;
}

}  // namespace morvane::platform
