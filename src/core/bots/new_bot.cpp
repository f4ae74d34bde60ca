#include "bots/new_bot.h"

#include <QScopeGuard>

#include "bots/bot_names.h"
#include "names/windows_names.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "platform/tree_copy.h"
#include "writer/bot_writer.h"

namespace morvane::bots {

namespace fs = std::filesystem;

namespace {

// Why a copy that did not end at an entry is not whole: a folder of it went away meanwhile.
std::error_code not_whole() {
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

// What the original's record says of a copied file, with the copy's stamp where it vouches:
// false where it says nothing (the file was never the tool's). A file whose content is not what
// the tool wrote keeps the tool's version as its ancestor under a stamp that vouches for nothing,
// so that the next update reads it and keeps it as the user's.
bool as_vouched(const records::FileTable& vouched, const NativeName& relative,
                records::RecordedFile& entry) {
    const auto found = vouched.find(relative);
    if (found == vouched.end()) {
        return false;
    }
    if (found->second.sha256 != entry.sha256) {
        entry.sha256 = found->second.sha256;
        entry.stamp.modified = records::kUnsettled;
    }
    return true;
}

}  // namespace

std::optional<CreateOutcome> new_bot_name_refusal(const fs::path& root, const QString& typed_name) {
    if (!is_valid_bot_name(typed_name)) {
        return CreateOutcome::InvalidName;
    }
    if (platform::entry_present(root / platform::to_path(typed_name))) {
        return CreateOutcome::NameTaken;
    }
    return std::nullopt;
}

CreateResult copy_into_new_bot(const fs::path& root, records::Ledger& ledger,
                               const platform::Folder& from, const NativeName& name,
                               const CopyRecord& record, Progress* progress) {
    // A name the bot could never take is said before anything is copied.
    if (std::error_code too_long = platform::name_too_long(name)) {
        return {CreateOutcome::Failed, too_long};
    }
    std::error_code error;
    const std::optional<NativeName> work = ledger.work.reserve(root, &error);
    if (!work) {
        return {CreateOutcome::Failed, error};
    }
    const fs::path work_folder = root / *work;
    const auto drop_work = [&] {
        platform::remove_tree_ignoring_errors(work_folder);
        ledger.work.release(root, *work);
    };
    platform::TreeCopyReport report;
    std::vector<records::CopyRecording::Recorded> files;
    platform::EntryIdentity identity;
    {
        platform::Result<writer::BotWriter> writer = writer::BotWriter::create(root, *work);
        if (!writer) {
            ledger.work.release(root, *work);
            return {CreateOutcome::Failed, writer.error};
        }
        identity = writer->identity();
        ledger.work.made(root, *work, identity);
        if (progress != nullptr) {
            progress->set_total(platform::count_files(from));
        }
        records::CopyRecording recorded(ledger.versions, writer->folder(), record.known);
        platform::TreeCopyHooks hooks;
        hooks.progress = progress;
        // The tool's own temporaries in a bot (a write under way, or one a crash left) are no
        // part of it.
        hooks.skip = [](const NativeName& entry) {
            return names::is_reserved_name(platform::name_text(entry));
        };
        if (record.kind == CopyRecord::Kind::Written) {
            hooks.copied = [&](const NativeName& relative, platform::InFile&& source,
                               platform::OutFile&& copy) {
                recorded.add(relative, std::move(source), std::move(copy));
            };
        }
        report = platform::copy_tree(from, writer->folder(), hooks);
        files = recorded.finish(!report.complete());
    }
    if (progress != nullptr && progress->stopped() && report.stopped) {
        drop_work();  // stopped by the user: nothing is left for them
        return {CreateOutcome::Cancelled, {}};
    }
    if (!report.complete()) {
        // Half a copy is no bot the user asked for; what the copy made goes again.
        drop_work();
        return {CreateOutcome::Failed, report.error ? report.error : not_whole(),
                report.failed_at.value_or(NativeName())};
    }
    // On the disk before it takes its name: a power cut leaves the whole bot or none.
    platform::Flushes flushes;
    flushes.add(root);
    flushes.add(ledger.folder);
    flushes.flush();
    const fs::path bot_folder = root / fs::path(name);
    if (const std::error_code placed = platform::rename_no_replace(work_folder, bot_folder)) {
        drop_work();
        if (placed == std::errc::file_exists || placed == std::errc::directory_not_empty) {
            return {CreateOutcome::NameTaken, {}};
        }
        return {CreateOutcome::Failed, placed};
    }
    ledger.work.release(root, *work);
    // The name and the record on the disk too, once the command has ended.
    const auto flushed = qScopeGuard([&flushes] { flushes.flush(); });
    if (record.kind == CopyRecord::Kind::None) {
        return {CreateOutcome::Created, {}};
    }
    records::FileTable table;
    for (records::CopyRecording::Recorded& file : files) {
        if (file.source && record.learnt) {
            record.learnt(file.relative, *file.source, file.sha256);
        }
        records::RecordedFile entry{file.copy.stamp, std::move(file.sha256)};
        if (record.vouched != nullptr && !as_vouched(*record.vouched, file.relative, entry)) {
            continue;
        }
        table.insert_or_assign(std::move(file.relative), std::move(entry));
    }
    ledger.bots.write(bot_folder, identity, std::move(table));
    return {CreateOutcome::Created, {}};
}

}  // namespace morvane::bots
