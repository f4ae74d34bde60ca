// How a zip's names without the UTF-8 flag were written. Windows' own "Pasta compactada" and
// 7-Zip on a Portuguese or Spanish Windows write them in the DOS code page (CP850); macOS and
// some 7-Zip settings write UTF-8 and set no flag. Read from the zip's central directory, never
// from the C library's locale, so that both systems read the same names.
#pragma once

#include <optional>
#include <string>

#include "platform/folder.h"

namespace morvane::archive {

// The character set libarchive is to read those names in: "UTF-8" where every such name is valid
// UTF-8, else "CP850"; nothing where no name needs it (all flagged or plain ASCII) or where the
// file has no zip directory to read (another format, which carries Unicode names itself).
std::optional<std::string> unflagged_names_charset(const platform::InFile& file);

}  // namespace morvane::archive
