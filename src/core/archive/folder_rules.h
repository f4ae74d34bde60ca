// A folder from anywhere judged by the rules an archive is: every name one a Windows client can
// hold and none the tool keeps, no two names Windows takes for one, no device, FIFO or socket, and
// every link leading inside the new bot.
#pragma once

#include "archive/archive_import.h"
#include "archive/bot_layout.h"
#include "platform/folder.h"
#include "progress.h"

namespace morvane::archive {

// The first entry of `top` (at any depth) that the rules refuse, named by its path inside `top`
// with "/" between its names; a refusal of None where every entry passes (or the progress was
// stopped, which the caller sees). A folder that cannot be read is the system's reason.
ImportFailure check_folder(const platform::Folder& top, Progress* progress = nullptr);

// Where the bots of the folder `top` begin, read as an archive's content is (see bot_layout.h):
// loose content means `top` itself is the bot. Only the names the rule needs are read (three
// levels), and no link is followed; a folder that cannot be read counts as empty.
BotLayout read_folder_layout(const platform::Folder& top, const QStringList& markers);

}  // namespace morvane::archive
