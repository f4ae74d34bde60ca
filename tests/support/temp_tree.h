// A fresh temporary folder per test, with helpers to lay out files, links and FIFOs in it.
#pragma once

#include <QTemporaryDir>
#include <filesystem>
#include <string>

namespace morvane::testing {

class TempTree {
public:
    TempTree();

    std::filesystem::path root() const;
    std::filesystem::path path(const std::filesystem::path& relative) const;

    // Each creates its missing parent folders and returns the full path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content);
    std::filesystem::path folder(const std::filesystem::path& relative);
    std::filesystem::path fifo(const std::filesystem::path& relative);
    std::filesystem::path link(const std::filesystem::path& relative,
                               const std::filesystem::path& target);

private:
    QTemporaryDir dir_;
};

std::string read_file(const std::filesystem::path& path);

// The entries directly inside `folder`, sorted by name.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

// True when `folder` and `copy` hold the same tree: names, kinds, content, link targets,
// permission bits and modification times.
bool same_tree(const std::filesystem::path& folder, const std::filesystem::path& copy,
               std::string* difference = nullptr);

}  // namespace morvane::testing
