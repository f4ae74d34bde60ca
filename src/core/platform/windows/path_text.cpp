#include "platform/path_text.h"

#include <cwctype>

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

fs::path::string_type name_key(fs::path::string_type native) {
    for (wchar_t& c : native) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return native;
}

}  // namespace morvane::platform
