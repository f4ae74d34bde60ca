// The freedesktop trash: the home trash for what lies on its file system, and the trash at the
// top of another file system for what lies there, as `trash-put` chooses them.
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/folder.h"
#include "platform/native.h"
#include "platform/posix/data_home.h"
#include "platform/posix/entries.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

using posix::last_error;

// A file name may have this many bytes, and the record's name is the trashed name plus this.
constexpr std::size_t kNameMax = 255;
const std::string kInfoSuffix = ".trashinfo";

// The record's Path= escapes by ASCII class alone, whatever the locale: a UTF-8 reader must
// decode the very bytes of the name.
std::string percent_encoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' ||
                                c == '.' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool real_folder(const fs::path& path, struct stat& info) {
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The device of `path`, or of the nearest folder above it that exists.
std::optional<dev_t> device_of_nearest(fs::path path) {
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            return info.st_dev;
        }
        if (!path.has_relative_path()) {
            return std::nullopt;
        }
        path = path.parent_path();
    }
}

// The top folder of the file system that holds `folder` (on `device`): the highest folder above
// it on the same device. Empty where `folder` is that top itself (a mount point), which no trash
// of its own file system can take: its trash would lie inside it.
fs::path top_of_file_system(const fs::path& folder, dev_t device) {
    std::error_code failed;
    const fs::path start = fs::canonical(folder, failed);
    if (failed) {
        return {};
    }
    fs::path top = start;
    while (top.has_relative_path()) {
        struct stat info {};
        if (::stat(top.parent_path().c_str(), &info) != 0 || info.st_dev != device) {
            break;
        }
        top = top.parent_path();
    }
    return top == start ? fs::path() : top;
}

// Makes `folder` if it is missing, private to the user; an existing one must be a real folder.
std::error_code private_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return last_error();
    }
    struct stat info {};
    if (!real_folder(folder, info)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

// The trash folder with its "files" and "info", made as needed; a link anywhere there, or a file
// where a folder must be, refuses it.
std::error_code ready_trash(const fs::path& trash) {
    std::error_code made;
    fs::create_directories(trash.parent_path(), made);  // the data home may not be there yet
    if (made) {
        return made;
    }
    for (const fs::path& folder : {trash, trash / "files", trash / "info"}) {
        if (std::error_code error = private_folder(folder)) {
            return error;
        }
    }
    return {};
}

// Where a folder on `device` may go, in the order the freedesktop specification gives.
std::vector<fs::path> trash_candidates(const fs::path& home_trash, const fs::path& folder,
                                       dev_t device) {
    if (!home_trash.empty() && device_of_nearest(home_trash) == device) {
        return {home_trash};  // never another trash for what lies on the home's file system
    }
    const fs::path top = top_of_file_system(folder, device);
    if (top.empty()) {
        return {};
    }
    std::vector<fs::path> candidates;
    const std::string uid = std::to_string(::getuid());
    // An administrator's $topdir/.Trash counts only as a real folder with the sticky bit: a link
    // there, or one anybody may empty, could send the user's folder elsewhere.
    struct stat shared {};
    if (real_folder(top / ".Trash", shared) && (shared.st_mode & S_ISVTX)) {
        candidates.push_back(top / ".Trash" / uid);
    }
    candidates.push_back(top / (".Trash-" + uid));
    return candidates;
}

// The trash's own name for the n-th try at `name`: numbered after the first, and cut (at a whole
// character) so that its record's name still fits in a file name.
std::string name_in_trash(const std::string& name, int n) {
    std::string suffix;
    if (n > 1) {
        suffix = '.' + std::to_string(n);
    }
    const std::size_t room = kNameMax - kInfoSuffix.size() - suffix.size();
    std::string base = name;
    if (base.size() > room) {
        base.resize(room);
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80) {
            base.pop_back();  // a UTF-8 continuation byte: drop the cut character whole
        }
        if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0x80)) {
            base.pop_back();  // the lead byte of the cut character
        }
    }
    return base + suffix;
}

fs::path info_file(const fs::path& in_trash) {
    return in_trash.parent_path().parent_path() / "info" /
           (in_trash.filename().native() + kInfoSuffix);
}

// Writes the record exclusively: the record is the claim on a name, so that two programs
// trashing at once never take the same one. file_exists when the name is taken.
std::error_code write_record(const fs::path& record, const std::string& contents) {
    Held out(::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) {
        return last_error();
    }
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t put = ::write(out.get(), contents.data() + done, contents.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            const std::error_code error =
                put < 0 ? last_error() : std::make_error_code(std::errc::no_space_on_device);
            ::unlink(record.c_str());
            return error;
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(out.release()) != 0) {
        const std::error_code error = last_error();
        ::unlink(record.c_str());
        return error;
    }
    return {};
}

// Moves an entry into one trash folder by `move` (given the trash's "files" folder and the name
// there); file_exists is never returned (a taken name is passed over).
using MoveInto = std::function<std::error_code(const fs::path& files, const std::string& name)>;
TrashMove move_into(const fs::path& trash, const fs::path& original, const EntryIdentity& identity,
                    const MoveInto& move) {
    if (std::error_code error = ready_trash(trash)) {
        return {std::nullopt, error};
    }
    struct stat files {};
    if (::stat((trash / "files").c_str(), &files) != 0 ||
        static_cast<std::uint64_t>(files.st_dev) != identity.device) {
        return {std::nullopt, std::make_error_code(std::errc::cross_device_link)};
    }
    const std::string contents = "[Trash Info]\nPath=" + percent_encoded(original.native()) +
                                 "\nDeletionDate=" + deletion_date() + "\n";
    for (int n = 1; n < 10'000; ++n) {
        const std::string name = name_in_trash(original.filename().native(), n);
        const fs::path in_trash = trash / "files" / name;
        const fs::path record = info_file(in_trash);
        if (std::error_code error = write_record(record, contents)) {
            if (error == std::errc::file_exists) {
                continue;
            }
            return {std::nullopt, error};
        }
        const std::error_code moved = move(trash / "files", name);
        if (!moved) {
            return {TrashedEntry{original, in_trash, identity}, {}};
        }
        ::unlink(record.c_str());
        if (moved != std::errc::file_exists && moved != std::errc::directory_not_empty) {
            return {std::nullopt, moved};
        }
        // A file of that name with no record of its own: the next name.
    }
    return {std::nullopt, std::make_error_code(std::errc::file_exists)};
}

}  // namespace

std::optional<Trash> Trash::for_user() {
    if (auto data_home = posix::xdg_data_home()) {
        return Trash(*data_home / "Trash");
    }
    return Trash(fs::path());  // no home trash; the trashes of other file systems still serve
}

TrashMove Trash::move_in(const fs::path& entry) const {
    const std::optional<EntryIdentity> identity = folder_identity(entry);
    if (!identity) {
        return {std::nullopt, std::make_error_code(std::errc::not_a_directory)};
    }
    std::error_code last = std::make_error_code(std::errc::no_such_file_or_directory);
    const fs::path original = fs::absolute(entry);
    const MoveInto rename = [&](const fs::path& files, const std::string& name) {
        return rename_no_replace(entry, files / name);
    };
    for (const fs::path& trash :
         trash_candidates(home_, entry, static_cast<dev_t>(identity->device))) {
        TrashMove move = move_into(trash, original, *identity, rename);
        if (move.entry) {
            return move;
        }
        last = move.refusal;
    }
    return {std::nullopt, last};
}

TrashMove Trash::move_file_in(const Folder& folder, const NativeName& name,
                              const fs::path& original) const {
    EntryState state;
    if (std::error_code refused = file_for_trash(folder, name, state)) {
        return {std::nullopt, refused};
    }
    const EntryIdentity identity{state.stamp.device, state.stamp.index, 0};
    const MoveInto move = [&](const fs::path& files, const std::string& in_trash) {
        const Result<Folder> trash_files = Folder::open(files);
        return trash_files ? folder.move_to(name, *trash_files, in_trash) : trash_files.error;
    };
    std::error_code last = std::make_error_code(std::errc::no_such_file_or_directory);
    for (const fs::path& trash :
         trash_candidates(home_, original.parent_path(), static_cast<dev_t>(identity.device))) {
        TrashMove moved = move_into(trash, fs::absolute(original), identity, move);
        if (moved.entry) {
            return moved;
        }
        last = moved.refusal;
    }
    return {std::nullopt, last};
}

namespace {

std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The original path a record names, or empty.
std::string recorded_path(const fs::path& record) {
    Held in(::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text(4096, '\0');
    const ssize_t got = in.valid() ? ::read(in.get(), text.data(), text.size()) : -1;
    if (got <= 0) {
        return {};
    }
    text.resize(static_cast<std::size_t>(got));
    const std::size_t at = text.find("\nPath=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find('\n', at + 6);
    if (end == std::string::npos) {
        return {};  // cut short: not a record to judge
    }
    return percent_decoded(text.substr(at + 6, end - at - 6));
}

void sweep_trash(const fs::path& trash, const std::string& under) {
    const FolderListing records = list_folder(trash / "info", OnReadError::KeepWhatWasRead);
    for (const FolderEntry& entry : records.entries) {
        const std::string& name = entry.name;
        if (entry.kind != EntryKind::File || name.size() <= kInfoSuffix.size() ||
            name.compare(name.size() - kInfoSuffix.size(), kInfoSuffix.size(), kInfoSuffix) != 0) {
            continue;
        }
        const fs::path record = trash / "info" / name;
        const std::string original = recorded_path(record);
        // A record cut short (a write the power cut halved) names nothing anybody could restore.
        const bool ours = original.empty() || (original.size() > under.size() &&
                                               original.compare(0, under.size(), under) == 0 &&
                                               original[under.size()] == '/');
        const fs::path trashed = trash / "files" / name.substr(0, name.size() - kInfoSuffix.size());
        // A record of a minute ago may be a deletion under way (its record comes before its move).
        struct stat info {};
        const bool old_enough =
            ::lstat(record.c_str(), &info) == 0 && info.st_mtime < std::time(nullptr) - 60;
        if (ours && old_enough && !entry_present(trashed)) {
            ::unlink(record.c_str());
        }
    }
}

}  // namespace

void Trash::sweep_records(const fs::path& folder) const {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(folder, ignored).lexically_normal();
    const std::string under = absolute.native();
    const std::optional<dev_t> device = device_of_nearest(absolute);
    if (!device) {
        return;
    }
    for (const fs::path& trash : trash_candidates(home_, absolute, *device)) {
        sweep_trash(trash, under);
    }
}

bool trash_record_is_ours(const TrashedEntry& entry) {
    Held in(::open(info_file(entry.in_trash).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string record(4096, '\0');
    const ssize_t got = in.valid() ? ::read(in.get(), record.data(), record.size()) : -1;
    if (got <= 0) {
        return false;
    }
    record.resize(static_cast<std::size_t>(got));
    return record.find("\nPath=" + percent_encoded(entry.original.native()) + "\n") !=
           std::string::npos;
}

void drop_trash_record(const TrashedEntry& entry) {
    ::unlink(info_file(entry.in_trash).c_str());
}

}  // namespace morvane::platform
