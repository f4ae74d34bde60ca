// A bot's record as it travels in a zip the tool wrote for another PC ("Exportar todos"): each
// file the tool wrote, by its path inside the bot, and the hash of what the tool wrote there.
// Only the hashes travel: a stamp vouches for one disk, so on the new one every file the record
// names is read again at the next update, which then keeps, replaces or merges it as it would
// have at home.
#pragma once

#include <QByteArray>

#include "records/record_file.h"

namespace morvane::records {

// One line a file: the hash in hex, a space, the path with '/' between its names (UTF-8).
QByteArray travelling_text(const FileTable& files);
// The record the text holds, every stamp vouching for nothing; a line of no such form (a path
// that is absolute, empty or climbs with "..") is left out.
FileTable from_travelling_text(const QByteArray& text);

}  // namespace morvane::records
