/*
 * Reads the library's categories into a sorted snapshot and switches one category on or off in a
 * bot's folder. The snapshot fixes which files belong to a category, while their presence in the
 * bot is looked up on disk at each question. A toggle first works out what is missing: anything
 * missing means copy, nothing missing means remove. Work stops at the first failure, and the file
 * concerned is returned with the system's error.
 */
#include "cave_manager/cave_library.h"

#include <algorithm>

#include "name_order.h"
#include "platform/file_ops.h"
#include "platform/path_text.h"

namespace morvane::caves {

namespace fs = std::filesystem;

namespace {

bool is_cave_file_name(const QString& name) {
    return name.endsWith(QStringLiteral(".cfg"), Qt::CaseInsensitive);
}

// All or nothing: an error midway drops the names read so far, since a partial list would let a
// category pass as complete while files of it are missing.
QStringList cave_files_in(const fs::path& category_folder) {
    QStringList files;
    std::error_code error;
    for (fs::directory_iterator it(category_folder, error), end; !error && it != end;
         it.increment(error)) {
        const QString name = platform::to_qstring(it->path().filename());
        if (is_cave_file_name(name)) {
            files.append(name);
        }
    }
    if (error) {
        return {};
    }
    std::sort(files.begin(), files.end(), case_blind_less);
    return files;
}

// Matches the name exactly, case included. The pointer leads into the snapshot and holds as long
// as the snapshot is neither changed nor destroyed.
const CaveCategory* find_category(const CaveSnapshot& snapshot, const QString& name) {
    const auto found = std::find_if(snapshot.begin(), snapshot.end(),
                                    [&](const CaveCategory& c) { return c.name == name; });
    return found == snapshot.end() ? nullptr : &*found;
}

std::error_code ensure_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // A plain file may hold the folder's name, so the result is checked to be a folder before
    // anything is copied into it.
    if (!error && !fs::is_directory(folder, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return error;
}

ToggleResult complete_category(const fs::path& target, const CaveCategory& category,
                               const QStringList& missing) {
    if (std::error_code error = ensure_folder(target)) {
        // The failure belongs to no cave file here, so the target folder's own name is reported.
        return {platform::to_qstring(target.filename()), error};
    }
    for (const QString& file : missing) {
        const fs::path name = platform::to_path(file);
        // Exclusive creation: a file that appeared since the check above is left as it is.
        if (std::error_code error =
                platform::copy_file_exclusive(category.folder / name, target / name)) {
            return {file, error};
        }
    }
    return {};
}

// Goes by the category's file names, not by content, so a file of the same name that the user
// edited or put there is removed too.
ToggleResult clear_category(const fs::path& target, const CaveCategory& category) {
    for (const QString& file : category.files) {
        const fs::path path = target / platform::to_path(file);
        const platform::EntryKind kind = platform::entry_kind(path);
        if (kind == platform::EntryKind::Absent) {
            continue;
        }
        // A folder with a cave file's name counts as present for falta_para, but it is not deleted
        // here: the toggle stops with an error and leaves its contents alone.
        if (kind == platform::EntryKind::Folder) {
            return {file, std::make_error_code(std::errc::is_a_directory)};
        }
        // Removes a link itself, never what it leads to; one gone meanwhile is gone all the same.
        if (std::error_code error = platform::remove_file(path);
            error && error != std::errc::no_such_file_or_directory) {
            return {file, error};
        }
    }
    return {};
}

}  // namespace

// The lower tier sorts first: "Essenciais" gets 0, "Level 5 ao 140" gets 1 and "Dragons" gets 2.
// Within a tier the lowered name decides.
CategoryKey sort_key(const QString& category) {
    const QString lowered = category.toLower();
    int tier = 2;
    if (lowered == QStringLiteral("essenciais")) {
        tier = 0;
    } else if (lowered.contains(QStringLiteral("5 ao 140"))) {
        tier = 1;
    }
    return {tier, lowered_code_points(category)};
}

CaveSnapshot take_snapshot(const fs::path& library_root) {
    CaveSnapshot snapshot;
    std::error_code error;
    // An error while reading the root ends the loop but keeps the categories found so far, unlike
    // the file lists, which are dropped whole.
    for (fs::directory_iterator it(library_root, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            snapshot.push_back({platform::to_qstring(it->path().filename()), it->path(), {}});
        }
    }
    std::sort(snapshot.begin(), snapshot.end(), [](const CaveCategory& a, const CaveCategory& b) {
        const auto order = sort_key(a.name) <=> sort_key(b.name);
        // Names that differ only by case have equal keys, so case_blind_less is asked to order
        // them.
        return order != 0 ? order < 0 : case_blind_less(a.name, b.name);
    });
    for (CaveCategory& category : snapshot) {
        category.files = cave_files_in(category.folder);
    }
    return snapshot;
}

fs::path target_folder(const fs::path& bot_folder) {
    return bot_folder / "cavebot_configs";
}

QStringList falta_para(const fs::path& target, const CaveSnapshot& snapshot,
                       const QString& category) {
    QStringList missing;
    if (const CaveCategory* found = find_category(snapshot, category)) {
        for (const QString& file : found->files) {
            if (!platform::entry_present(target / platform::to_path(file))) {
                missing.append(file);
            }
        }
    }
    return missing;
}

// A category without files, or one unknown to the snapshot, lacks nothing and so counts as
// complete.
bool is_complete(const fs::path& target, const CaveSnapshot& snapshot, const QString& category) {
    return falta_para(target, snapshot, category).isEmpty();
}

ToggleResult toggle_category(const fs::path& target, const CaveSnapshot& snapshot,
                             const QString& category) {
    const CaveCategory* found = find_category(snapshot, category);
    if (found == nullptr) {
        return {};
    }
    // Worked out at the moment of the toggle. With three files of which one is present, the two
    // others are copied; the next toggle finds nothing missing and removes all three, the one that
    // was there before included.
    const QStringList missing = falta_para(target, snapshot, category);
    return missing.isEmpty() ? clear_category(target, *found)
                             : complete_category(target, *found, missing);
}

}  // namespace morvane::caves
