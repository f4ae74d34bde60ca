// Conversions between the user's texts and file-system paths. A typed text becomes a path
// losslessly; a path becomes display text, where bytes that are no text show as U+FFFD. What
// identifies an entry is always its native name, never the text shown for it.
#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>

namespace morvane::platform {

std::filesystem::path to_path(const QString& text);
QString to_qstring(const std::filesystem::path& path);
// The same for a name kept as the system's string.
QString name_text(const std::filesystem::path::string_type& native);

// The native name as bytes and back, exactly (bytes on POSIX, UTF-16 units on Windows), so that
// a widget can carry it.
QByteArray native_bytes(const std::filesystem::path& path);
std::filesystem::path from_native_bytes(const QByteArray& bytes);

// One entry's own name, not a path: not empty, not "." or "..", no separator.
bool is_plain_entry_name(const std::filesystem::path& name);

// A name as a folder of this system tells names apart, for finding names of one listing in
// another: Windows ignores case, POSIX does not.
std::filesystem::path::string_type name_key(std::filesystem::path::string_type native);

}  // namespace morvane::platform
