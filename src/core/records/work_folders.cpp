#include "records/work_folders.h"

#include <QRandomGenerator>

#include "platform/path_text.h"
#include "records/bot_records.h"
#include "records/record_file.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

// Every name the tool keeps for itself begins so; this one is told apart by what is written down.
const QString kPrefix = QStringLiteral(".morvane-work-");
const QString kEnding = QStringLiteral(".work");

}  // namespace

WorkFolders::WorkFolders(fs::path folder) : folder_(std::move(folder)) {}

fs::path WorkFolders::record_of(const platform::NativeName& name) const {
    return folder_ / platform::to_path(platform::name_text(name) + kEnding);
}

std::optional<platform::NativeName> WorkFolders::reserve(const fs::path& root,
                                                         std::error_code* error) const {
    const platform::NativeName name =
        platform::to_path(kPrefix + QString::number(QRandomGenerator::system()->generate64(), 16) +
                          QString::number(QRandomGenerator::system()->generate64(), 16))
            .native();
    const fs::path folder = record_key(root) / name;
    // Under the lock, so that the start's tidying never takes a record being written for a
    // temporary a run cut short left.
    const std::lock_guard lock(mutex_);
    if (!folder_.empty()) {
        if (std::error_code written = write_record(record_of(name), {folder, std::nullopt, {}})) {
            if (error != nullptr) {
                *error = written;
            }
            return std::nullopt;
        }
    }
    this_run_.insert(folder);
    return name;
}

void WorkFolders::made(const fs::path& root, const platform::NativeName& name,
                       const platform::EntryIdentity& identity) const {
    // Where this fails, the record without an identity still names the folder.
    const std::lock_guard lock(mutex_);
    if (!folder_.empty()) {
        write_record(record_of(name), {record_key(root) / name, identity, {}});
    }
}

void WorkFolders::release(const fs::path& root, const platform::NativeName& name) const {
    const std::lock_guard lock(mutex_);
    if (!folder_.empty()) {
        platform::remove_file(record_of(name));
    }
    this_run_.erase(record_key(root) / name);
}

std::vector<WorkFolders::Entry> WorkFolders::written_down(Unfinished unfinished) const {
    std::vector<Entry> entries;
    if (folder_.empty()) {
        return entries;
    }
    for (const platform::FolderEntry& entry :
         platform::list_folder(folder_, platform::OnReadError::KeepWhatWasRead).entries) {
        const fs::path record = folder_ / entry.name;
        if (entry.kind != platform::EntryKind::File) {
            continue;
        }
        if (is_unfinished_record_name(entry.name, kEnding.toStdString())) {
            if (unfinished == Unfinished::Dropped) {
                platform::remove_file(record);
            }
            continue;
        }
        if (std::optional<RecordFile> read = read_record(record)) {
            entries.push_back({record, std::move(read->owner), read->identity});
        }
    }
    return entries;
}

std::set<platform::NativeName> WorkFolders::names_in(const fs::path& root) const {
    const fs::path key = record_key(root);
    std::set<platform::NativeName> names;
    for (const Entry& entry : written_down(Unfinished::Kept)) {
        if (entry.folder.parent_path() == key) {
            names.insert(entry.folder.filename().native());
        }
    }
    const std::lock_guard lock(mutex_);
    for (const fs::path& folder : this_run_) {
        if (folder.parent_path() == key) {
            names.insert(folder.filename().native());
        }
    }
    return names;
}

std::vector<platform::NativeName> WorkFolders::leftovers(const fs::path& root) const {
    const fs::path key = record_key(root);
    std::vector<platform::NativeName> found;
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : written_down(Unfinished::Dropped)) {
        if (entry.folder.parent_path() != key || this_run_.contains(entry.folder)) {
            continue;
        }
        const std::optional<platform::EntryIdentity> there =
            platform::folder_identity(entry.folder);
        if (there && (!entry.identity || *entry.identity == *there)) {
            found.push_back(entry.folder.filename().native());
        } else {
            platform::remove_file(entry.record);  // gone, or another folder: nothing of ours
        }
    }
    return found;
}

}  // namespace morvane::records
