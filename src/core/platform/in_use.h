// A file another program holds open, and which programs those are.
#pragma once

#include <QString>
#include <filesystem>
#include <system_error>
#include <vector>

namespace morvane::platform {

// Whether `error` means another program holds the file open in a way that stops the change
// (Windows: a sharing or a lock violation; POSIX systems let a held file be replaced).
bool held_by_another_program(const std::error_code& error);

// The programs that hold `file` open, by their executable's name ("otclientv8.exe"), as the
// system can tell (Windows: the Restart Manager); empty where it cannot.
std::vector<QString> programs_holding(const std::filesystem::path& file);

// Up to `most` files under `folder` that another program holds so that they could not be
// removed or their folder moved now, found without following a link; empty on POSIX systems,
// which let such files go.
std::vector<std::filesystem::path> files_in_use(const std::filesystem::path& folder,
                                                std::size_t most);

// Those of `files` that another program holds so that they could not be replaced or removed
// now, each looked at without following a link; empty on POSIX systems.
std::vector<std::filesystem::path> held_files(const std::vector<std::filesystem::path>& files);

// The reason given for a file found held before anything was done to it: one that
// `held_by_another_program` knows.
std::error_code in_use_error();

}  // namespace morvane::platform
