#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/file_ops.h"
#include "platform/posix/data_home.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

std::string percent_encoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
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

bool same_device(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

fs::path info_file(const fs::path& trash, const fs::path& name) {
    return trash / "info" / (name.native() + ".trashinfo");
}

// Reserves a name in the trash by creating its info file exclusively: the freedesktop trash makes
// the info file the claim on a name, so two programs trashing at once never take the same one.
std::optional<fs::path> reserve_name(const fs::path& trash, const fs::path& entry) {
    const std::string contents =
        "[Trash Info]\nPath=" + percent_encoded(fs::absolute(entry).native()) +
        "\nDeletionDate=" + deletion_date() + "\n";
    for (int n = 1; n < 10'000; ++n) {
        const fs::path name = n == 1
                                  ? entry.filename()
                                  : fs::path(entry.filename().native() + "." + std::to_string(n));
        const int fd = ::open(info_file(trash, name).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        const bool written =
            ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
        ::close(fd);
        if (!written) {
            ::unlink(info_file(trash, name).c_str());
            return std::nullopt;
        }
        return name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Trash> Trash::for_user() {
    if (auto data_home = posix::xdg_data_home()) {
        return Trash(*data_home / "Trash");
    }
    return std::nullopt;
}

std::optional<fs::path> Trash::move_in(const fs::path& entry) const {
    if (entry_kind(entry) != EntryKind::Folder) {
        return std::nullopt;
    }
    std::error_code error;
    fs::create_directories(folder_ / "files", error);
    fs::create_directories(folder_ / "info", error);
    // Only the trash on the entry's own file system takes it: moving elsewhere would be a copy.
    if (error || !same_device(folder_ / "files", entry.parent_path())) {
        return std::nullopt;
    }
    const std::optional<fs::path> name = reserve_name(folder_, entry);
    if (!name) {
        return std::nullopt;
    }
    const fs::path in_trash = folder_ / "files" / *name;
    if (rename_no_replace(entry, in_trash)) {
        ::unlink(info_file(folder_, *name).c_str());
        return std::nullopt;
    }
    return in_trash;
}

std::error_code Trash::restore(const fs::path& in_trash, const fs::path& original) const {
    if (std::error_code error = rename_no_replace(in_trash, original)) {
        return error;
    }
    ::unlink(info_file(folder_, in_trash.filename()).c_str());
    return {};
}

void Trash::drop_emptied(const fs::path& in_trash) const {
    std::error_code ignored;
    if (fs::remove(in_trash, ignored)) {
        ::unlink(info_file(folder_, in_trash.filename()).c_str());
    }
}

}  // namespace morvane::platform
