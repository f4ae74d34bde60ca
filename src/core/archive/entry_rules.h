// What an archive from a stranger may hold before any of it is written: every entry's name is a
// path inside the new bot that a Windows client can use, and every link leads inside the bot.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>

#include "names/windows_names.h"

namespace morvane::archive {

enum class Refusal {
    None,
    AbsolutePath,   // "/etc/x", "\\server\x"
    ParentStep,     // a ".." component
    DriveLetter,    // "C:\x", "c:x"
    ForbiddenName,  // a name the bot store refuses on Windows (reserved, trailing dot, "<" ...)
    ReservedName,   // a name the tool keeps for its own folders and files (".morvane-…")
    CaseTwin,       // two entries whose names differ only by case
    Duplicate,      // two entries of one name
    LinkOutside,    // a link that leads outside the new bot (or nowhere)
    HardLink,
    Special,  // a device, FIFO or socket
    Encrypted,
    TooManyEntries,
    TooLarge,  // more bytes unpacked than the limit
    Bomb,      // an entry that unpacks to far more than it takes in the archive
    Corrupt,   // truncated, damaged, or no archive at all
    Empty,     // nothing to import
    NoBot,     // no layout of bots the tool reads (the detail names what the top held)
};

// The folder names of an entry's path inside the archive, from the top; "." and empty parts
// (a trailing separator) dropped. Both separators count, since an archive written on Windows
// may use either. Refusal::None where the path is fine; an empty list names the archive's top.
struct EntryPath {
    QStringList parts;
    Refusal refusal = Refusal::None;
};
EntryPath split_entry_path(const QString& name);

// How many leading ".." a link's target climbs, or -1 where it is no target the tool keeps: an
// absolute path, a drive, a ".." after a name (which, past another link, could climb further
// than it reads) or nothing at all. A link at depth d below the bot's top (its folder's depth)
// stays inside the bot where it climbs at most d.
int link_climb(const QString& target);

// The key two names share where Windows takes them for one.
inline QString case_key(const QString& path) {
    return names::twin_key(path);
}

}  // namespace morvane::archive
