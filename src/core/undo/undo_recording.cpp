#include "undo/undo_recording.h"

#include "diagnostics.h"
#include "platform/error_text.h"

namespace morvane::undo {

records::ChangedFile changed_file(const writer::Staged& staged, const writer::FileWrite& written,
                                  const records::FileTable& record) {
    records::ChangedFile file;
    file.relative = staged.relative;
    if (staged.kind == writer::Staged::Kind::Replace && !staged.expected.contents.empty()) {
        const platform::EntryState& seen = staged.seen;
        file.before = records::KeptVersion{staged.expected.contents.front(), seen.mode,
                                           seen.accessed, seen.stamp.modified};
    }
    // No hash where nothing vouches for what was written: the undo then takes it for changed.
    file.after = records::RecordedFile{written.stamp, written.hash};
    if (const auto found = record.find(staged.relative); found != record.end()) {
        file.record_before = found->second;
    }
    return file;
}

namespace {

void say_unkept(const char* command, const std::error_code& error) {
    if (error) {
        diagnostics::failure(command, QStringLiteral("não foi possível guardar o desfazer: ") +
                                          platform::error_text(error));
    }
}

}  // namespace

void keep_for_undo(records::Ledger& ledger, records::UndoEntry entry, const char* command,
                   records::UndoFlush flush) {
    say_unkept(command, ledger.undo.push(std::move(entry), ledger.versions, flush));
}

void keep_for_undo(records::Ledger& ledger, records::UndoDraft draft, const char* command,
                   records::UndoFlush flush) {
    say_unkept(command, ledger.undo.keep(std::move(draft), ledger.versions, flush));
}

void keep_new_bots_for_undo(records::Ledger& ledger, const std::filesystem::path& root,
                            records::UndoneCommand command,
                            const std::vector<std::filesystem::path>& names) {
    records::UndoEntry entry{command};
    for (const std::filesystem::path& name : names) {
        if (const std::optional<platform::EntryIdentity> identity =
                platform::folder_identity(root / name)) {
            entry.named.push_back({name.native(), {}, *identity});
        }
    }
    keep_for_undo(ledger, std::move(entry),
                  command == records::UndoneCommand::Import      ? "importar"
                  : command == records::UndoneCommand::Duplicate ? "duplicar"
                                                                 : "criar_bot");
}

}  // namespace morvane::undo
