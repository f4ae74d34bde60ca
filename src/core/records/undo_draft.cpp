#include "records/undo_draft.h"

#include <QRandomGenerator>
#include <string>

#include "platform/path_text.h"
#include "records/undo_format.h"

namespace morvane::records {

namespace fs = std::filesystem;

namespace {

// Beside the entries under a name no entry has: what a crash left of it goes at the next start,
// as any write cut short beside an entry.
platform::NativeName draft_name() {
    const std::string name =
        "draft-" + std::to_string(QRandomGenerator::system()->generate64()) + ".undo.part";
    return platform::to_path(QString::fromLatin1(name)).native();
}

}  // namespace

void add_needed_versions(const ChangedBot& bot, Hashes& versions) {
    for (const ChangedFile& file : bot.files) {
        if (file.before) {
            versions.insert(file.before->sha256);
        }
    }
}

std::vector<fs::path> trashed_folders(const std::vector<TrashedBot>& deleted) {
    std::vector<fs::path> folders;
    for (const TrashedBot& bot : deleted) {
        if (bot.in_trash) {
            folders.push_back(bot.in_trash->original);
        }
    }
    return folders;
}

UndoDraft::UndoDraft(UndoneCommand command, QByteArray category, fs::path folder)
    : command_(command), category_(std::move(category)) {
    if (folder.empty()) {
        held_ = UndoEntry{command_, {}, {}, {}, category_};
        return;
    }
    if ((error_ = platform::make_folders(folder))) {
        return;
    }
    platform::Result<platform::Folder> opened = platform::Folder::open(folder);
    if (!opened) {
        error_ = opened.error;
        return;
    }
    folder_ = std::move(*opened);
    name_ = draft_name();
    platform::Result<platform::OutFile> out = folder_->create_file(name_);
    if (!out) {
        error_ = out.error;
        return;
    }
    out_ = std::move(*out);
    write(undo_header(), false);
    write(undo_opening(command_, category_), true);
}

UndoDraft::UndoDraft(UndoDraft&& other) noexcept
    : command_(other.command_),
      category_(std::move(other.category_)),
      changed_(other.changed_),
      deleted_(std::move(other.deleted_)),
      named_(std::move(other.named_)),
      versions_(std::move(other.versions_)),
      held_(std::move(other.held_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      out_(std::move(other.out_)),
      hash_(other.hash_),
      written_(other.written_),
      error_(other.error_) {
    other.folder_.reset();
    other.out_.reset();
    other.name_.clear();
}

UndoDraft::~UndoDraft() {
    remove_file();
}

void UndoDraft::remove_file() {
    out_.reset();
    if (folder_ && !name_.empty()) {
        folder_->remove_file(name_);
    }
    name_.clear();
}

void UndoDraft::write(const QByteArray& piece, bool hashed) {
    if (error_ || !out_) {
        return;
    }
    written_ += static_cast<std::uint64_t>(piece.size());
    if (written_ > kMostUndoEntryBytes) {
        error_ = std::make_error_code(std::errc::file_too_large);
        return;
    }
    if (hashed) {
        hash_.add(piece.constData(), static_cast<std::size_t>(piece.size()));
    }
    error_ =
        platform::write_piece(*out_, piece.constData(), static_cast<std::size_t>(piece.size()));
}

void UndoDraft::add(const ChangedBot& bot) {
    if (bot.files.empty()) {
        return;
    }
    ++changed_;
    add_needed_versions(bot, versions_);
    if (held_) {
        held_->changed.push_back(bot);
    } else {
        write(undo_bot(bot), true);
    }
}

void UndoDraft::add(TrashedBot bot) {
    deleted_.push_back(std::move(bot));
}

void UndoDraft::add(NamedBot bot) {
    named_.push_back(std::move(bot));
}

UndoSummary UndoDraft::summary() const {
    return {command_, changed_ + deleted_.size() + named_.size(), category_};
}

std::vector<fs::path> UndoDraft::trashed_bots() const {
    return trashed_folders(deleted_);
}

std::error_code UndoDraft::finish() {
    if (held_) {
        held_->deleted = deleted_;
        held_->named = named_;
        return {};
    }
    write(undo_closing(deleted_, named_), true);
    write(hash_.result(), false);
    if (!error_ && platform::kFlushEachFile) {
        error_ = out_->flush();
    }
    out_.reset();
    return error_;
}

}  // namespace morvane::records
