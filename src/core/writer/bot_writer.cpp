#include "writer/bot_writer.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/path_text.h"
#include "writer/journal.h"

namespace morvane::writer {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::EntryState;
using platform::FileStamp;
using platform::Folder;
using platform::InFile;
using platform::OutFile;
using platform::Result;

namespace {

const std::string kPrefix = ".morvane-copy-";
const std::string kSuffix = ".part";

class WriterCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "morvane-writer"; }
    std::string message(int) const override { return "not the folder planned"; }
};

const WriterCategory& writer_category() {
    static const WriterCategory category;
    return category;
}

NativeName native(const std::string& ascii) {
    return NativeName(ascii.begin(), ascii.end());
}

bool same_file(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.index == b.index && a.size == b.size &&
           a.modified == b.modified;
}

// Which of `contents` the open file holds, where it holds one.
std::optional<QByteArray> which_of(const InFile& in, const std::vector<QByteArray>& contents) {
    std::optional<QByteArray> hash = contents.empty() ? std::nullopt : platform::hash_content(in);
    return hash && std::find(contents.begin(), contents.end(), *hash) != contents.end()
               ? hash
               : std::nullopt;
}

// Which of `contents` the file holds, where it holds one and is still as `seen`.
std::optional<QByteArray> which_of(const Folder& folder, const NativeName& name,
                                   const FileStamp& seen, const std::vector<QByteArray>& contents) {
    if (contents.empty()) {
        return std::nullopt;
    }
    Result<InFile> in = folder.open_file(name);
    return in && in->state().stamp == seen ? which_of(*in, contents) : std::nullopt;
}

// Whether the file `name`, seen as `now`, is what `expected` says.
// The content of `expected` the file holds (the first, where the stamp vouches for it; empty
// where no content was given), or nullopt where it holds none of them.
std::optional<QByteArray> expected_content(const Folder& folder, const NativeName& name,
                                           const EntryState& now, const Expected& expected,
                                           std::int64_t limit) {
    if (expected.stamp && *expected.stamp == now.stamp && platform::is_settled(now.stamp, limit)) {
        return expected.contents.empty() ? QByteArray() : expected.contents.front();
    }
    return which_of(folder, name, now.stamp, expected.contents);
}

bool is_expected(const Folder& folder, const NativeName& name, const EntryState& now,
                 const Expected& expected, std::int64_t limit) {
    return expected_content(folder, name, now, expected, limit).has_value();
}

// Whether the file that left its place (now under `moved`) is still the one checked as `before`:
// the same file, the same size and time, and where its times were too new at the check to vouch
// for it, the same content.
bool left_unchanged(const Folder& folder, const NativeName& moved, const EntryState& before,
                    const Expected& expected, std::int64_t checked_at) {
    if (platform::is_settled(before.stamp, checked_at)) {
        const EntryState after = folder.state(moved);
        return after.kind == EntryKind::File && same_file(after.stamp, before.stamp);
    }
    // Its content is read from the very file whose stamp is compared (never a link: not opened).
    const Result<InFile> in = folder.open_file(moved);
    if (!in || !same_file(in->state().stamp, before.stamp)) {
        return false;
    }
    return which_of(*in, expected.contents).has_value();
}

FileWrite failed(std::error_code error, const NativeName& at) {
    return {Written::Failed, error, at, {}, {}};
}

FileWrite outcome(Written written, const NativeName& at) {
    return {written, {}, at, {}, {}};
}

struct Copy {
    std::error_code error;
    EntryState written;
    QByteArray hash;  // of the bytes written, where they were hashed
};

Copy write_copy(const InFile& source, const OutFile& out, bool hashing) {
    Copy copy;
    ContentHash hash;
    copy.error = platform::copy_content(source, out, hashing ? &hash : nullptr);
    if (!copy.error) {
        copy.error = out.take_metadata(source.metadata());
    }
    if (!copy.error) {
        copy.written = out.state();
        if (hashing) {
            copy.hash = hash.result();
        }
    }
    return copy;
}

}  // namespace

std::error_code not_the_bot() {
    return {1, writer_category()};
}

bool is_not_the_bot(const std::error_code& error) {
    return error == not_the_bot();
}

NativeName temporary_name() {
    // Random, so that no run meets another's name, whatever became of it.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return native(kPrefix + digits + kSuffix);
}

NativeName kept_name(const NativeName& name) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", QRandomGenerator::system()->generate());
    return name + native(std::string(".morvane-mantido-") + digits);
}

bool is_temporary_name(const NativeName& name) {
    const NativeName prefix = native(kPrefix);
    const NativeName suffix = native(kSuffix);
    return name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct BotWriter::Target {
    const Folder* parent = nullptr;
    NativeName relative;
    NativeName name;
    EntryState now;
};

namespace {

// `name` in the folder of `relative`, as a path inside the bot.
NativeName sibling(const NativeName& relative, const NativeName& name) {
    const NativeName folder = platform::parent_of(relative);
    return folder.empty() ? name : folder + platform::kSeparator + name;
}

}  // namespace

BotWriter::BotWriter(Folder bot, platform::EntryIdentity identity, fs::path path)
    : bot_(std::move(bot)), identity_(identity), cursor_(bot_), path_(std::move(path)) {}

BotWriter::BotWriter(BotWriter&& other) noexcept
    : seam(std::move(other.seam)),
      bot_(std::move(other.bot_)),
      identity_(other.identity_),
      cursor_(bot_),
      journal_(other.journal_),
      path_(std::move(other.path_)) {}

BotWriter::~BotWriter() = default;

Result<BotWriter> BotWriter::open(const fs::path& root, const NativeName& name,
                                  const std::optional<platform::EntryIdentity>& expected) {
    if (!platform::is_plain_entry_name(fs::path(name))) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Result<Folder> root_folder = Folder::open(root);
    if (!root_folder) {
        return root_folder.error;
    }
    Result<Folder> bot = root_folder->open_folder(name, platform::Links::Followed);
    if (!bot) {
        return bot.error;
    }
    const platform::EntryIdentity identity = bot->identity();
    if (expected && *expected != identity) {
        return not_the_bot();
    }
    return BotWriter(std::move(*bot), identity, root / name);
}

Result<BotWriter> BotWriter::create(const fs::path& root, const NativeName& name) {
    if (!platform::is_plain_entry_name(fs::path(name))) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (std::error_code error = platform::make_folders(root)) {
        return error;
    }
    Result<Folder> root_folder = Folder::open(root);
    if (!root_folder) {
        return root_folder.error;
    }
    Result<Folder> bot = root_folder->make_folder(name, 0700);
    if (!bot) {
        return bot.error;
    }
    const platform::EntryIdentity identity = bot->identity();
    return BotWriter(std::move(*bot), identity, root / name);
}

bool BotWriter::stopped_at(const NativeName& relative) const {
    return seam && seam(Moment::Checked, relative);
}

void BotWriter::placed(const NativeName& relative) const {
    if (seam) {
        seam(Moment::Placed, relative);
    }
}

platform::FolderCursor::Reached BotWriter::reach(const NativeName& relative, bool make) {
    return cursor_.reach(relative, make);
}

FileWrite BotWriter::find(const NativeName& relative, bool make, Target& target, Look look) {
    const platform::FolderCursor::Reached reached =
        cursor_.reach(platform::parent_of(relative), make);
    if (reached.folder == nullptr) {
        const bool blocked =
            platform::is_link_refusal(reached.error) || reached.error == std::errc::not_a_directory;
        return {blocked ? Written::Blocked : Written::Failed,
                reached.error,
                reached.blocked_at,
                {},
                {}};
    }
    target.parent = reached.folder;
    target.relative = relative;
    target.name = platform::name_of(relative);
    if (look == Look::AtTheName) {
        target.now = reached.folder->state(target.name);
    }
    return {};
}

std::error_code BotWriter::flush() const {
    platform::Flushes flushes;
    flushes.add(bot_);
    return flushes.flush();
}

bool BotWriter::write_down(const NativeName& temporary, const NativeName& relative,
                           const QByteArray& new_hash, const std::vector<QByteArray>& old,
                           bool aside) {
    if (journal_ == nullptr) {
        return true;
    }
    return aside ? journal_->aside(path_, identity_, temporary, relative, old)
                 : journal_->temporary(path_, identity_, temporary, relative, new_hash, old);
}

void BotWriter::settled(const NativeName& temporary) {
    if (journal_ != nullptr) {
        journal_->settled(path_, temporary);
    }
}

FileWrite BotWriter::add(const NativeName& relative, const InFile& source,
                         const std::optional<QByteArray>& known) {
    std::variant<Staged, FileWrite> staged = stage_add(relative, source, known);
    return std::holds_alternative<FileWrite>(staged) ? std::get<FileWrite>(staged)
                                                     : place(std::get<Staged>(staged));
}

FileWrite BotWriter::replace(const NativeName& relative, const InFile& source,
                             const Expected& expected, const std::optional<QByteArray>& known) {
    std::variant<Staged, FileWrite> staged = stage_replace(relative, source, expected, known);
    return std::holds_alternative<FileWrite>(staged) ? std::get<FileWrite>(staged)
                                                     : place(std::get<Staged>(staged));
}

std::variant<Staged, FileWrite> BotWriter::write_beside(Target& target, const NativeName& relative,
                                                        const InFile& source,
                                                        const std::optional<QByteArray>& known,
                                                        const std::vector<QByteArray>& old) {
    const Folder& parent = *target.parent;
    Staged staged;
    staged.relative = relative;
    staged.temporary = temporary_name();
    const NativeName beside = sibling(relative, staged.temporary);
    // Written down before it is made: a run cut short here leaves nothing the next start misses.
    if (!write_down(beside, relative, known.value_or(QByteArray()), old, false)) {
        return failed(std::make_error_code(std::errc::io_error), relative);
    }
    Result<OutFile> out = parent.create_file(staged.temporary);
    if (!out) {
        settled(beside);
        return failed(out.error, relative);
    }
    Copy copy = write_copy(source, *out, !known);
    if (!copy.error && platform::kFlushEachFile) {
        copy.error = out->flush();
    }
    out.value.reset();  // no handle of the tool's holds the file while others may write it
    if (copy.error) {
        parent.remove_file(staged.temporary);
        settled(beside);
        return failed(copy.error, relative);
    }
    // A source that changed under the copy left bytes no hash known vouches for: not placed.
    if (known && source.now().stamp != source.state().stamp) {
        parent.remove_file(staged.temporary);
        settled(beside);
        return outcome(Written::ChangedMeanwhile, relative);
    }
    staged.written = copy.written.stamp;
    staged.hash = known ? *known : copy.hash;
    if (!known && !write_down(beside, relative, staged.hash, old, false)) {
        parent.remove_file(staged.temporary);
        settled(beside);
        return failed(std::make_error_code(std::errc::io_error), relative);
    }
    return staged;
}

std::variant<Staged, FileWrite> BotWriter::stage_add(const NativeName& relative,
                                                     const InFile& source,
                                                     const std::optional<QByteArray>& known) {
    // The name is not looked at here: the new version takes it only where nothing holds it (see
    // place), and a name taken between a look and the placing would be taken all the same.
    Target target;
    if (FileWrite found = find(relative, true, target, Look::NotAtTheName); !found.done()) {
        return found;
    }
    std::variant<Staged, FileWrite> staged = write_beside(target, relative, source, known, {});
    if (Staged* made = std::get_if<Staged>(&staged)) {
        made->kind = Staged::Kind::Add;
    }
    return staged;
}

std::variant<Staged, FileWrite> BotWriter::stage_replace(const NativeName& relative,
                                                         const InFile& source,
                                                         const Expected& expected,
                                                         const std::optional<QByteArray>& known) {
    Target target;
    if (FileWrite found = find(relative, false, target); !found.done()) {
        return found;
    }
    switch (target.now.kind) {
        case EntryKind::File:
            break;
        case EntryKind::Link:
            return outcome(Written::Blocked, relative);
        default:
            return outcome(Written::ChangedMeanwhile, relative);
    }
    if (target.now.read_only && !source.metadata().read_only) {
        return outcome(Written::ReadOnly, relative);
    }
    const std::int64_t checked_at = platform::settled_limit();
    if (!is_expected(*target.parent, target.name, target.now, expected, checked_at)) {
        return outcome(Written::ChangedMeanwhile, relative);
    }
    std::variant<Staged, FileWrite> staged =
        write_beside(target, relative, source, known, expected.contents);
    if (Staged* made = std::get_if<Staged>(&staged)) {
        made->kind = Staged::Kind::Replace;
        made->seen = target.now;
        made->expected = expected;
        made->checked_at = checked_at;
    }
    return staged;
}

void BotWriter::drop(const Staged& staged) {
    const platform::FolderCursor::Reached reached =
        cursor_.reach(platform::parent_of(staged.relative), false);
    if (reached.folder != nullptr) {
        reached.folder->remove_file(staged.temporary);
        settled(sibling(staged.relative, staged.temporary));
    }
}

FileWrite BotWriter::place(const Staged& staged) {
    const NativeName& relative = staged.relative;
    const bool adding = staged.kind == Staged::Kind::Add;
    Target target;
    if (FileWrite found =
            find(relative, false, target, adding ? Look::NotAtTheName : Look::AtTheName);
        !found.done()) {
        return found;  // its folder changed meanwhile: the temporary is the journal's to take
    }
    const Folder& parent = *target.parent;
    const NativeName beside = sibling(relative, staged.temporary);
    const auto given_up = [&](FileWrite written) {
        parent.remove_file(staged.temporary);
        settled(beside);
        return written;
    };
    if (!adding && target.now.kind != EntryKind::File) {
        return given_up(outcome(
            target.now.kind == EntryKind::Link ? Written::Blocked : Written::ChangedMeanwhile,
            relative));
    }
    if (stopped_at(relative)) {
        return failed(std::make_error_code(std::errc::interrupted), relative);
    }
    FileWrite written;
    if (adding) {
        // Never over an entry: the rename itself refuses any that holds the name, and only then
        // is it looked at, to say what it is.
        const std::error_code error = parent.rename(staged.temporary, target.name);
        if (error == std::errc::file_exists) {
            const bool link = parent.state(target.name).kind == EntryKind::Link;
            return given_up(outcome(link ? Written::Blocked : Written::Present, relative));
        }
        if (error) {
            return given_up(failed(error, relative));
        }
        written = outcome(Written::Done, relative);
    } else {
        written =
            swap_in(target, staged.temporary, staged.seen, staged.expected, staged.checked_at);
        written.at = relative;
    }
    settled(beside);
    if (!written.done()) {
        return written;
    }
    placed(relative);
    // Only the very bytes written are recorded: not a file written to again at once.
    const EntryState named = parent.state(target.name);
    if (same_file(named.stamp, staged.written) && !staged.hash.isEmpty()) {
        written.stamp = named.stamp;
        written.hash = staged.hash;
    }
    return written;
}

FileWrite BotWriter::swap_in(Target& target, const NativeName& temporary, const EntryState& now,
                             const Expected& expected, std::int64_t checked_at) {
    const Folder& parent = *target.parent;
    const NativeName& name = target.name;
    std::error_code error = parent.exchange(temporary, name);
    if (!error) {
        if (!left_unchanged(parent, temporary, now, expected, checked_at)) {
            // A save made meanwhile goes back in its place; the new version goes.
            parent.exchange(temporary, name);
            parent.remove_file(temporary);
            return outcome(Written::ChangedMeanwhile, name);
        }
        parent.remove_file(temporary);  // the old version, as planned
        return outcome(Written::Done, name);
    }
    if (error != std::errc::operation_not_supported) {
        parent.remove_file(temporary);
        return failed(error, name);
    }
    // No exchange on this file system: the old version steps aside first (written down, so that
    // a run cut short puts it back), is checked there, and the new one takes its place, never
    // over an entry.
    const NativeName aside = temporary_name();
    const NativeName relative_aside = sibling(target.relative, aside);
    if (!write_down(relative_aside, target.relative, {}, expected.contents, true)) {
        parent.remove_file(temporary);
        return failed(std::make_error_code(std::errc::io_error), name);
    }
    if ((error = parent.rename(name, aside))) {
        parent.remove_file(temporary);
        settled(relative_aside);
        return error == std::errc::no_such_file_or_directory
                   ? outcome(Written::ChangedMeanwhile, name)
                   : failed(error, name);
    }
    if (!left_unchanged(parent, aside, now, expected, checked_at)) {
        if (parent.rename(aside, name)) {
            parent.rename(aside, kept_name(name));  // its place was taken meanwhile: both stay
        }
        parent.remove_file(temporary);
        settled(relative_aside);
        return outcome(Written::ChangedMeanwhile, name);
    }
    if ((error = parent.rename(temporary, name))) {
        // Another file took the name meanwhile: it stays; the old version had not changed.
        parent.remove_file(temporary);
        parent.remove_file(aside);
        settled(relative_aside);
        return error == std::errc::file_exists ? outcome(Written::ChangedMeanwhile, name)
                                               : failed(error, name);
    }
    parent.remove_file(aside);
    settled(relative_aside);
    return outcome(Written::Done, name);
}

FileWrite BotWriter::remove(const NativeName& relative, const Expected& expected) {
    Target target;
    FileWrite found = find(relative, false, target);
    if (found.outcome == Written::Failed && found.error == std::errc::no_such_file_or_directory) {
        return outcome(Written::Done, relative);  // not there: gone all the same
    }
    if (!found.done()) {
        return found;
    }
    const Folder& parent = *target.parent;
    switch (target.now.kind) {
        case EntryKind::Absent:
            return outcome(Written::Done, relative);
        case EntryKind::Folder:
            return failed(std::make_error_code(std::errc::is_a_directory), relative);
        case EntryKind::File:
            break;
        default: {
            // A link goes as a link, never what it leads to; nothing is lost with it.
            const std::error_code error = parent.remove_file(target.name);
            return error && error != std::errc::no_such_file_or_directory
                       ? failed(error, relative)
                       : outcome(Written::Done, relative);
        }
    }
    const std::int64_t checked_at = platform::settled_limit();
    const std::optional<QByteArray> held =
        expected_content(parent, target.name, target.now, expected, checked_at);
    if (!held) {
        return outcome(Written::ChangedMeanwhile, relative);
    }
    if (stopped_at(relative)) {
        return failed(std::make_error_code(std::errc::interrupted), relative);
    }
    FileWrite removed = outcome(Written::Done, relative);
    removed.stamp = target.now.stamp;
    removed.hash = *held;
    removed.removed = target.now;
    const NativeName aside = temporary_name();
    const NativeName relative_aside = sibling(relative, aside);
    if (!write_down(relative_aside, relative, {}, expected.contents, true)) {
        return failed(std::make_error_code(std::errc::io_error), relative);
    }
    const auto done = [&](FileWrite written) {
        settled(relative_aside);
        return written;
    };
    if (std::error_code error = parent.rename(target.name, aside)) {
        return done(error == std::errc::no_such_file_or_directory ? outcome(Written::Done, relative)
                                                                  : failed(error, relative));
    }
    if (!left_unchanged(parent, aside, target.now, expected, checked_at)) {
        if (parent.rename(aside, target.name)) {
            parent.rename(aside, kept_name(target.name));
        }
        return done(outcome(Written::ChangedMeanwhile, relative));
    }
    if (std::error_code error = parent.remove_file(aside)) {
        parent.rename(aside, target.name);
        return done(failed(error, relative));
    }
    return done(removed);
}

}  // namespace morvane::writer
