#include "bots/bot_sharing.h"

#include "archive/bot_layout.h"
#include "archive/folder_rules.h"
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"
#include "records/travelling_record.h"
#include "undo/undo_recording.h"

namespace morvane::bots {

namespace fs = std::filesystem;

BotSharing::BotSharing(fs::path root, fs::path template_folder,
                       std::shared_ptr<records::Ledger> ledger)
    : root_(std::move(root)), template_(std::move(template_folder)), ledger_(std::move(ledger)) {}

QStringList BotSharing::bot_markers() const {
    QStringList markers{QStringLiteral("cavebot_configs")};
    const platform::FolderListing listing =
        platform::list_folder(template_, platform::OnReadError::KeepWhatWasRead);
    for (const platform::FolderEntry& entry : listing.entries) {
        markers.append(platform::name_text(entry.name));
    }
    return markers;
}

namespace {

// Whether `inner` is `outer` or lies inside it, links on the way resolved.
bool is_within(const fs::path& inner, const fs::path& outer) {
    std::error_code ignored;
    const fs::path relative = fs::weakly_canonical(inner, ignored)
                                  .lexically_relative(fs::weakly_canonical(outer, ignored));
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

BotSharing::FolderBots BotSharing::folder_bots(const fs::path& from) const {
    FolderBots found;
    const platform::Result<platform::Folder> source = platform::Folder::open(from);
    if (!source) {
        found.error = source.error;
        return found;
    }
    const archive::BotLayout layout = archive::read_folder_layout(*source, bot_markers());
    if (layout.loose) {
        found.bots.push_back(from);
    }
    for (const QStringList& bot : layout.bots) {
        fs::path path = from;
        for (const QString& part : bot) {
            path /= platform::to_path(part);
        }
        found.bots.push_back(std::move(path));
    }
    found.seen = layout.seen;
    return found;
}

bool BotSharing::holds_the_root(const fs::path& folder) const {
    return is_within(root_, folder);
}

archive::ImportFailure BotSharing::check_import_folder(const fs::path& from,
                                                       Progress* progress) const {
    const platform::Result<platform::Folder> source = platform::Folder::open(from);
    if (!source) {
        return {archive::Refusal::None, {}, {}, source.error};
    }
    return archive::check_folder(*source, progress);
}

CreateResult BotSharing::import_folder(const fs::path& from, const QString& typed_name,
                                       Progress* progress) const {
    // A copy of a folder that holds the root would copy itself into itself.
    if (holds_the_root(from)) {
        return {CreateOutcome::Failed, std::make_error_code(std::errc::invalid_argument)};
    }
    if (const std::optional<CreateOutcome> refused = new_bot_name_refusal(root_, typed_name)) {
        return {*refused, {}};
    }
    const fs::path name = platform::to_path(typed_name);
    const platform::Result<platform::Folder> source = platform::Folder::open(from);
    if (!source) {
        return {CreateOutcome::TemplateMissing, {}};
    }
    CopyRecord record;
    record.kind = CopyRecord::Kind::None;
    return copy_into_new_bot(root_, *ledger_, *source, name.native(), record, progress);
}

archive::UnpackResult BotSharing::unpack(const fs::path& archive,
                                         const archive::ImportLimits& limits,
                                         Progress* progress) const {
    if (std::error_code error = platform::make_folders(root_)) {
        archive::UnpackResult result;
        result.failure.error = error;
        return result;
    }
    return archive::unpack(root_, archive, bot_markers(), ledger_->work, limits, progress,
                           &ledger_->versions);
}

CreateResult BotSharing::place(archive::Unpacked& unpacked, std::size_t bot,
                               const QString& typed_name) const {
    if (const std::optional<CreateOutcome> refused = new_bot_name_refusal(root_, typed_name)) {
        return {*refused, {}};
    }
    const fs::path name = platform::to_path(typed_name);
    const std::error_code error = unpacked.place(bot, name.native());
    if (error == std::errc::file_exists) {
        return {CreateOutcome::NameTaken, {}};
    }
    if (error) {
        return {CreateOutcome::Failed, error};
    }
    // A bot that moved from another PC comes with what the tool wrote into it there.
    if (const records::FileTable* record = unpacked.record_of(bot)) {
        if (const std::optional<platform::EntryIdentity> identity =
                records::bot_identity(folder_of(name))) {
            ledger_->bots.write(folder_of(name), *identity, *record);
        }
    }
    return {CreateOutcome::Created, {}};
}

void BotSharing::keep_imported_for_undo(const std::vector<fs::path>& names) const {
    undo::keep_new_bots_for_undo(*ledger_, root_, records::UndoneCommand::Import, names);
}

archive::ExportResult BotSharing::export_bots(const std::vector<fs::path>& names,
                                              const fs::path& target, Progress* progress,
                                              bool with_records) const {
    std::error_code ignored;
    const fs::path target_folder = fs::weakly_canonical(target.parent_path(), ignored);
    for (const fs::path& name : names) {
        if (!platform::is_plain_entry_name(name)) {
            return {archive::ExportOutcome::Failed,
                    platform::to_qstring(name),
                    std::make_error_code(std::errc::invalid_argument),
                    {}};
        }
        // A zip written inside a bot it holds would be read into itself as it grows.
        const fs::path bot = fs::weakly_canonical(folder_of(name), ignored);
        const fs::path inside = target_folder.lexically_relative(bot);
        if (!inside.empty() && *inside.begin() != "..") {
            return {archive::ExportOutcome::Failed,
                    platform::to_qstring(name),
                    {},
                    QStringLiteral("o arquivo zip não pode ficar dentro de um bot exportado")};
        }
    }
    return archive::export_bots(
        root_, names, target, ledger_->journals, progress,
        with_records ? travelling_files(names) : std::vector<archive::ToolFile>{});
}

std::vector<archive::ToolFile> BotSharing::travelling_files(
    const std::vector<fs::path>& names) const {
    std::vector<archive::ToolFile> files;
    records::Hashes versions;
    for (const fs::path& name : names) {
        const records::FileTable record = ledger_->bots.read(folder_of(name));
        if (record.empty()) {
            continue;
        }
        for (const auto& [relative, file] : record) {
            versions.insert(file.sha256);
        }
        files.push_back(
            {QLatin1String(archive::kRecordsFolder) + QLatin1Char('/') + platform::to_qstring(name),
             [text = records::travelling_text(record)] { return text; }});
    }
    for (const QByteArray& sha256 : versions) {
        files.push_back({QLatin1String(archive::kVersionsFolder) + QLatin1Char('/') +
                             QString::fromLatin1(sha256.toHex()),
                         [this, sha256] { return ledger_->versions.read(sha256); }});
    }
    return files;
}

}  // namespace morvane::bots
