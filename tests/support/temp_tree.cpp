#include "temp_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace morvane::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
}

fs::path TempTree::root() const {
    return fs::path(dir_.path().toStdString());
}

fs::path TempTree::path(const fs::path& relative) const {
    return root() / relative;
}

fs::path TempTree::write(const fs::path& relative, const std::string& content) {
    const fs::path full = path(relative);
    fs::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
}

fs::path TempTree::folder(const fs::path& relative) {
    const fs::path full = path(relative);
    fs::create_directories(full);
    return full;
}

fs::path TempTree::fifo(const fs::path& relative) {
    const fs::path full = path(relative);
    fs::create_directories(full.parent_path());
    if (::mkfifo(full.c_str(), 0644) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    return full;
}

fs::path TempTree::link(const fs::path& relative, const fs::path& target) {
    const fs::path full = path(relative);
    fs::create_directories(full.parent_path());
    fs::create_symlink(target, full);
    return full;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> entry_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

bool differ(std::string* difference, const std::string& what) {
    if (difference != nullptr) {
        *difference = what;
    }
    return false;
}

}  // namespace

bool same_tree(const fs::path& folder, const fs::path& copy, std::string* difference) {
    struct stat a {
    }, b{};
    if (::lstat(folder.c_str(), &a) != 0 || ::lstat(copy.c_str(), &b) != 0) {
        return differ(difference, "missing: " + copy.string());
    }
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT)) {
        return differ(difference, "kind: " + copy.string());
    }
    if (S_ISLNK(a.st_mode)) {
        return fs::read_symlink(folder) == fs::read_symlink(copy) ||
               differ(difference, "link target: " + copy.string());
    }
    if ((a.st_mode & 07777) != (b.st_mode & 07777)) {
        return differ(difference, "mode: " + copy.string());
    }
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec) {
        return differ(difference, "modification time: " + copy.string());
    }
    if (S_ISREG(a.st_mode)) {
        return read_file(folder) == read_file(copy) ||
               differ(difference, "content: " + copy.string());
    }
    if (entry_names(folder) != entry_names(copy)) {
        return differ(difference, "entries: " + copy.string());
    }
    for (const std::string& name : entry_names(folder)) {
        if (!same_tree(folder / name, copy / name, difference)) {
            return false;
        }
    }
    return true;
}

}  // namespace morvane::testing
