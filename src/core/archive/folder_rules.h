// A folder from anywhere judged by the rules an archive is: every name one a Windows client can
// hold and none the tool keeps, no two names Windows takes for one, no device, FIFO or socket, and
// every link leading inside the new bot.
#pragma once

#include "archive/archive_import.h"
#include "platform/folder.h"
#include "progress.h"

namespace morvane::archive {

// The first entry of `top` (at any depth) that the rules refuse, named by its path inside `top`
// with "/" between its names; a refusal of None where every entry passes (or the progress was
// stopped, which the caller sees). A folder that cannot be read is the system's reason.
ImportFailure check_folder(const platform::Folder& top, Progress* progress = nullptr);

}  // namespace morvane::archive
