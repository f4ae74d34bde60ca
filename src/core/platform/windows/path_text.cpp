#include "platform/path_text.h"

#include <windows.h>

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
    // NTFS tells names apart by their upper case, letter by letter and whatever the user's
    // language: the invariant mapping, not the C library's, which folds ASCII letters only.
    if (native.empty()) {
        return native;
    }
    fs::path::string_type upper(native.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, native.data(),
                                       static_cast<int>(native.size()), upper.data(),
                                       static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (length <= 0) {
        for (wchar_t& c : native) {
            c = static_cast<wchar_t>(std::towupper(c));
        }
        return native;
    }
    upper.resize(static_cast<std::size_t>(length));
    return upper;
}

}  // namespace morvane::platform
