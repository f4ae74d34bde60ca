/*
 * Copies a file under a temporary name beside its destination and renames it once the content is
 * written. copy_file_unnamed() gets the first try in copy_file_whole(), and the temporary route
 * follows where that returns no value. copy_file_whole() keeps an entry that already bears the
 * name, while replace_file_whole() goes straight to the temporary route and renames over it.
 */
#include <QCoreApplication>
#include <atomic>
#include <string>

#include "platform/file_ops.h"
#include "platform/native.h"

namespace morvane::platform {

namespace fs = std::filesystem;

namespace {

const std::string kPrefix = ".morvane-copy-";
const std::string kSuffix = ".part";

fs::path unfinished_name() {
    // Atomic, so that copies on several threads of one process draw different numbers; process 812
    // starts with `.morvane-copy-812-0.part`.
    static std::atomic<unsigned> counter{0};
    return fs::path(kPrefix + std::to_string(QCoreApplication::applicationPid()) + "-" +
                    std::to_string(counter++) + kSuffix);
}

// How the finished copy takes its name.
using TakeName = std::error_code (*)(const fs::path&, const fs::path&);

std::error_code copy_through_temporary(const fs::path& from, const fs::path& to,
                                       const std::function<bool()>& interrupted,
                                       TakeName take_name = rename_no_replace) {
    fs::path temporary;
    std::error_code error;
    // A name left by another copy of the tool, or a killed one, is simply passed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The same folder as `to`, so the last step is a rename within one folder and moves no
        // content.
        temporary = to.parent_path() / unfinished_name();
        error = copy_file_exclusive(from, temporary);
        if (error != std::errc::file_exists) {
            break;
        }
    }
    if (error) {
        return error;
    }
    if (interrupted && interrupted()) {
        return std::make_error_code(std::errc::interrupted);
    }
    error = take_name(temporary, to);
    if (error) {
        remove_file(temporary);
    }
    return error;
}

std::error_code copy_into_place(const fs::path& from, const fs::path& to,
                                const std::function<bool()>& interrupted) {
    if (const std::optional<std::error_code> unnamed = copy_file_unnamed(from, to, interrupted)) {
        return *unnamed;
    }
    return copy_through_temporary(from, to, interrupted);
}

}  // namespace

// The strict `>` asks for at least one character between the two ends: the bare
// `.morvane-copy-.part`, 14 + 5 = 19 characters, is no match.
bool is_unfinished_copy_name(const fs::path& name) {
    const std::string text = name.string();
    return text.size() > kPrefix.size() + kSuffix.size() && text.starts_with(kPrefix) &&
           text.ends_with(kSuffix);
}

// An interruption stays an error even if `to` exists by then; another failure turns into success
// when it does.
std::error_code copy_file_whole(const fs::path& from, const fs::path& to,
                                const std::function<bool()>& interrupted) {
    const std::error_code error = copy_into_place(from, to, interrupted);
    // An entry that appeared under the name meanwhile is kept: present is present.
    const bool appeared_meanwhile = error && error != std::errc::interrupted && entry_present(to);
    return appeared_meanwhile ? std::error_code{} : error;
}

std::error_code replace_file_whole(const fs::path& from, const fs::path& to) {
    return copy_through_temporary(from, to, {}, rename_replacing);
}

}  // namespace morvane::platform
