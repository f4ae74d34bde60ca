#include "writer/bot_writer.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <string>

#include "platform/path_text.h"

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

// The name a changed file is kept under when its own place was taken meanwhile: never one the
// tool clears away.
NativeName kept_name(const NativeName& name) {
    static std::atomic<unsigned> counter{0};
    return name + native(".morvane-mantido-" + std::to_string(QCoreApplication::applicationPid()) +
                         "-" + std::to_string(counter++));
}

bool same_file(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.index == b.index && a.size == b.size &&
           a.modified == b.modified;
}

bool holds_one_of(const Folder& folder, const NativeName& name, const FileStamp& seen,
                  const std::vector<QByteArray>& contents) {
    if (contents.empty()) {
        return false;
    }
    Result<InFile> in = folder.open_file(name);
    if (!in || in->state().stamp != seen) {
        return false;
    }
    const std::optional<QByteArray> hash = platform::hash_content(*in);
    return hash && std::find(contents.begin(), contents.end(), *hash) != contents.end();
}

// Whether the file `name`, seen as `now`, is what `expected` says.
bool is_expected(const Folder& folder, const NativeName& name, const EntryState& now,
                 const Expected& expected, std::int64_t limit) {
    if (expected.stamp && *expected.stamp == now.stamp && platform::is_settled(now.stamp, limit)) {
        return true;
    }
    return holds_one_of(folder, name, now.stamp, expected.contents);
}

// Whether the file that left its place (now under `moved`) is still the one checked as `before`:
// the same file, the same size and time, and where its times were too new at the check to vouch
// for it, the same content.
bool left_unchanged(const Folder& folder, const NativeName& moved, const EntryState& before,
                    const Expected& expected, std::int64_t checked_at) {
    const EntryState after = folder.state(moved);
    if (after.kind != EntryKind::File || !same_file(after.stamp, before.stamp)) {
        return false;
    }
    return platform::is_settled(before.stamp, checked_at) ||
           holds_one_of(folder, moved, after.stamp, expected.contents);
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
        copy.error = out.take_metadata(source.state());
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
    static std::atomic<unsigned> counter{0};
    return native(kPrefix + std::to_string(QCoreApplication::applicationPid()) + "-" +
                  std::to_string(counter++) + kSuffix);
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
    NativeName name;
    EntryState now;
};

BotWriter::BotWriter(Folder bot, platform::EntryIdentity identity)
    : bot_(std::move(bot)), identity_(identity), cursor_(bot_) {}

BotWriter::BotWriter(BotWriter&& other) noexcept
    : seam(std::move(other.seam)),
      bot_(std::move(other.bot_)),
      identity_(other.identity_),
      cursor_(bot_) {}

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
    return BotWriter(std::move(*bot), identity);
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
    return BotWriter(std::move(*bot), identity);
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

FileWrite BotWriter::find(const NativeName& relative, bool make, Target& target) {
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
    target.name = platform::name_of(relative);
    target.now = reached.folder->state(target.name);
    return {};
}

FileWrite BotWriter::add(const NativeName& relative, const InFile& source,
                         const std::optional<QByteArray>& known) {
    Target target;
    if (FileWrite found = find(relative, true, target); !found.done()) {
        return found;
    }
    if (target.now.kind != EntryKind::Absent) {
        return outcome(target.now.kind == EntryKind::Link ? Written::Blocked : Written::Present,
                       relative);
    }
    const Folder& parent = *target.parent;
    // Where the system has files without a name, a copy cut short leaves nothing at all.
    NativeName temporary;
    Result<OutFile> out = parent.create_unnamed();
    if (!out) {
        temporary = temporary_name();
        out = parent.create_file(temporary);
        if (!out) {
            return failed(out.error, relative);
        }
    }
    const Copy copy = write_copy(source, *out, !known);
    std::error_code error = copy.error;
    if (!error && stopped_at(relative)) {
        return failed(std::make_error_code(std::errc::interrupted), relative);
    }
    if (!error) {
        error = temporary.empty() ? parent.give_name(*out, target.name)
                                  : parent.rename(temporary, target.name);
    }
    out.value.reset();  // no handle of the tool's holds the file while others may write it
    if (error) {
        if (!temporary.empty()) {
            parent.remove_file(temporary);
        }
        return error == std::errc::file_exists ? outcome(Written::Present, relative)
                                               : failed(error, relative);
    }
    placed(relative);
    FileWrite written = outcome(Written::Done, relative);
    // Only the very bytes written are recorded: not a file written to again at once, nor a
    // known content whose source changed during the copy.
    const EntryState named = parent.state(target.name);
    const bool as_written = same_file(named.stamp, copy.written.stamp);
    const bool source_held = !known || source.now().stamp == source.state().stamp;
    if (as_written && source_held) {
        written.stamp = named.stamp;
        written.hash = known ? *known : copy.hash;
    }
    return written;
}

FileWrite BotWriter::replace(const NativeName& relative, const InFile& source,
                             const Expected& expected, const std::optional<QByteArray>& known) {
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
    if (target.now.read_only && !source.state().read_only) {
        return outcome(Written::ReadOnly, relative);
    }
    const std::int64_t checked_at = platform::settled_limit();
    if (!is_expected(*target.parent, target.name, target.now, expected, checked_at)) {
        return outcome(Written::ChangedMeanwhile, relative);
    }
    const NativeName temporary = temporary_name();
    Result<OutFile> out = target.parent->create_file(temporary);
    if (!out) {
        return failed(out.error, relative);
    }
    const Copy copy = write_copy(source, *out, !known);
    out.value.reset();
    if (copy.error) {
        target.parent->remove_file(temporary);
        return failed(copy.error, relative);
    }
    if (stopped_at(relative)) {
        return failed(std::make_error_code(std::errc::interrupted), relative);
    }
    FileWrite written = swap_in(target, temporary, target.now, expected, checked_at);
    written.at = relative;
    if (written.done()) {
        placed(relative);
        const EntryState named = target.parent->state(target.name);
        const bool source_held = !known || source.now().stamp == source.state().stamp;
        if (same_file(named.stamp, copy.written.stamp) && source_held) {
            written.stamp = named.stamp;
            written.hash = known ? *known : copy.hash;
        }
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
    // No exchange on this file system: the old version steps aside first, is checked there,
    // and the new one takes its place, never over an entry.
    const NativeName aside = temporary_name();
    if ((error = parent.rename(name, aside))) {
        parent.remove_file(temporary);
        return error == std::errc::no_such_file_or_directory
                   ? outcome(Written::ChangedMeanwhile, name)
                   : failed(error, name);
    }
    if (!left_unchanged(parent, aside, now, expected, checked_at)) {
        if (parent.rename(aside, name)) {
            parent.rename(aside, kept_name(name));  // its place was taken meanwhile: both stay
        }
        parent.remove_file(temporary);
        return outcome(Written::ChangedMeanwhile, name);
    }
    if ((error = parent.rename(temporary, name))) {
        // Another file took the name meanwhile: it stays; the old version had not changed.
        parent.remove_file(temporary);
        parent.remove_file(aside);
        return error == std::errc::file_exists ? outcome(Written::ChangedMeanwhile, name)
                                               : failed(error, name);
    }
    parent.remove_file(aside);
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
    if (!is_expected(parent, target.name, target.now, expected, checked_at)) {
        return outcome(Written::ChangedMeanwhile, relative);
    }
    if (stopped_at(relative)) {
        return failed(std::make_error_code(std::errc::interrupted), relative);
    }
    const NativeName aside = temporary_name();
    if (std::error_code error = parent.rename(target.name, aside)) {
        return error == std::errc::no_such_file_or_directory ? outcome(Written::Done, relative)
                                                             : failed(error, relative);
    }
    if (!left_unchanged(parent, aside, target.now, expected, checked_at)) {
        if (parent.rename(aside, target.name)) {
            parent.rename(aside, kept_name(target.name));
        }
        return outcome(Written::ChangedMeanwhile, relative);
    }
    if (std::error_code error = parent.remove_file(aside)) {
        parent.rename(aside, target.name);
        return failed(error, relative);
    }
    return outcome(Written::Done, relative);
}

}  // namespace morvane::writer
