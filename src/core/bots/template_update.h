// Bringing bots up to the template and the cave library as they are now, the way package managers
// treat configuration files: a file is replaced only where the bot still holds exactly what the
// tool wrote there; a file the user changed is kept and named.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "cave_manager/cave_library.h"
#include "platform/folder.h"
#include "records/ledger.h"
#include "writer/bot_writer.h"

namespace morvane::bots {

using platform::NativeName;

enum class UpdateAction {
    Add,         // absent in the bot: copied in
    Replace,     // as the tool wrote it, and the new version differs
    Keep,        // changed by the user: left as it is, and named
    Unknown,     // never written by the tool (no record of it) and different: left, and named
    ReadOnly,    // made read-only by the user where the new version is not: left, and named
    Blocked,     // a link, or no folder, where a folder or the file must be: nothing written
    Unreadable,  // the new version cannot be read
    Current,     // changed by the user, and the source has nothing new since: left unnamed
    RecordOnly,  // the same as the new version
};

// One new version: a file of the template, or of a category of the cave library.
struct SourceFile {
    NativeName relative;     // where it goes inside a bot
    std::size_t origin = 0;  // the folder it comes from: 0 the template, i + 1 category i
    NativeName inside;       // its path inside that folder
    records::RecordedFile version;
    bool read_only = false;
    std::error_code error;  // why it cannot be read, where it cannot
};

// The new versions, read once for every bot of an update.
struct UpdateSources {
    std::vector<std::filesystem::path> origins;  // absolute: the template, then each category
    std::vector<SourceFile> template_files;
    std::vector<std::vector<SourceFile>> categories;  // in the snapshot's order
    // Folders of the template that could not be read to their end, with the reason.
    std::vector<std::pair<NativeName, std::error_code>> unread;
};

// Reads the template at any depth, and the library; changes nothing. `template_folder` must be
// a folder.
std::shared_ptr<const UpdateSources> read_sources(const std::filesystem::path& template_folder,
                                                  const cave_manager::CaveSnapshot& caves,
                                                  records::Ledger& ledger);

struct PlannedFile {
    const SourceFile* source = nullptr;  // in the shared sources; none for a cave folder blocked
    NativeName relative;
    UpdateAction action = UpdateAction::Keep;
    records::RecordedFile in_bot;  // as the bot holds it, where it holds a file
    NativeName blocked_at;         // Blocked: the entry that stands in the way
    std::error_code error;         // Blocked or Unreadable: the system's reason, where it gave one
};

struct BotUpdate {
    NativeName name;                   // the bot's folder name
    platform::EntryIdentity identity;  // the very folder planned
    bool has_record = false;
    std::vector<PlannedFile> files;
    std::vector<NativeName> dropped;  // the tool wrote them; no source has them now
    records::FileTable record;        // as it was read

    std::size_t count(UpdateAction action) const;
    // The files with that action, in the list's (case-blind) order.
    std::vector<const PlannedFile*> with(UpdateAction action) const;
};

// Reads the bot held as `bot` (whose path is `bot_path`) against the sources; changes nothing.
BotUpdate plan_update(const platform::Folder& bot, const NativeName& name,
                      const std::filesystem::path& bot_path, const UpdateSources& sources,
                      records::Ledger& ledger);

struct UpdateFailure {
    enum class Kind { Failed, ChangedMeanwhile, Blocked, ReadOnly, Unreadable, NotTheBot };
    Kind kind = Kind::Failed;
    NativeName file;  // inside the bot: the file, or the entry that stood in the way
    std::error_code error;
};

// Carries out the plan through the bot's writer, each file re-checked where it is written, and
// records what it wrote.
std::vector<UpdateFailure> apply_update(writer::BotWriter& writer,
                                        const std::filesystem::path& bot_path,
                                        const BotUpdate& update, const UpdateSources& sources,
                                        records::Ledger& ledger);

}  // namespace morvane::bots
