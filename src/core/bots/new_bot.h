// A new bot in the root, copied from a folder (the template, another bot, a folder from outside):
// built under a hidden name and renamed into place once whole, so that no half bot ever stands
// under the name the user gave, whatever stops the copy.
#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "platform/folder.h"
#include "progress.h"
#include "records/copy_recording.h"
#include "records/ledger.h"

namespace morvane::bots {

using platform::NativeName;

enum class CreateOutcome { Created, InvalidName, NameTaken, TemplateMissing, Failed, Cancelled };

struct CreateResult {
    CreateResult(CreateOutcome outcome_ = CreateOutcome::Failed, std::error_code error_ = {},
                 platform::NativeName at_ = {})
        : outcome(outcome_), error(error_), at(std::move(at_)) {}

    CreateOutcome outcome;
    std::error_code error;  // Failed: the system's reason
    // Failed: the entry of the source that could not be copied (its path inside the source, with
    // the system's separator), where the copy ended there; empty where the bot folder itself
    // could not be made or placed. A failed copy leaves nothing either way.
    platform::NativeName at;
};

// What the new bot's record says of the files copied.
struct CopyRecord {
    // Without a record (an import), the copy's files are the user's own to the next update.
    enum class Kind { Written, None };
    Kind kind = Kind::Written;
    // The contents known already, by the source's state.
    records::CopyRecording::Known known;
    // Told the contents read on the way.
    std::function<void(const NativeName& relative, const platform::EntryState& source,
                       const QByteArray& hash)>
        learnt;
    // A duplicate's: the original's record. The copy's record then says what that one said and
    // no more: a file the user changed or the tool never wrote stays the user's.
    const records::FileTable* vouched = nullptr;
};

// Why a new bot of `root` cannot take the name the user typed (InvalidName, NameTaken), or
// nothing where it can: every way a bot comes in asks this first.
std::optional<CreateOutcome> new_bot_name_refusal(const std::filesystem::path& root,
                                                  const QString& typed_name);

// Copies `from` into the new bot `name` of `root` through its writer, and records what it wrote.
// The progress counts the source's files; stopped, nothing is left (Cancelled).
CreateResult copy_into_new_bot(const std::filesystem::path& root, records::Ledger& ledger,
                               const platform::Folder& from, const NativeName& name,
                               const CopyRecord& record, Progress* progress);

}  // namespace morvane::bots
