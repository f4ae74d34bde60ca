#include "platform/path_text.h"

namespace morvane::platform {

namespace fs = std::filesystem;

fs::path to_path(const QString& text) {
    return fs::path(text.toStdWString());
}

QString name_text(const fs::path::string_type& native) {
    return QString::fromStdWString(native);
}

bool is_plain_entry_name(const fs::path& name) {
    const fs::path::string_type& native = name.native();
    return !native.empty() && name != "." && name != ".." &&
           native.find_first_of(L"\\/:") == fs::path::string_type::npos;
}

}  // namespace morvane::platform
