// The one rule for names a bot may hold, whichever way it comes in: what Windows can hold, since
// the bots belong to a Windows client, judged the same on every system.
#pragma once

#include <QString>

namespace morvane::names {

// One plain file or folder name that Windows accepts: none of \ / : * ? " < > | or a control
// character, not ending in a space or a dot, not a reserved device name (with any extension, and
// with spaces before it: "CON .cfg" is the console), valid Unicode.
bool is_windows_name(const QString& name);

// The characters `is_windows_name` refuses besides the control characters, for messages.
QString forbidden_characters();

// Names the tool keeps for folders and files of its own (".morvane-…", in any case): never a
// bot's, nor a file's in one, so that nothing the user names can be taken for the tool's.
bool is_reserved_name(const QString& name);

// The key two names share where Windows takes them for one: each character upper-cased alone,
// as NTFS compares names ("I.cfg" and "ı.cfg" are one file there; "ß" and "SS" are two).
QString twin_key(const QString& name);

}  // namespace morvane::names
