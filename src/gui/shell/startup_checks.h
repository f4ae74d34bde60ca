// What start-up checks before the window is built, said where a person sees it: a program
// started from Explorer or a desktop menu has no console for its lines.
#pragma once

#include <QString>
#include <filesystem>
#include <vector>

namespace morvane::shell {

// Where the program's own assets lie: beside the program on Windows; elsewhere the installed
// share folder relative to the program (so that an unpacked archive works wherever it is), the
// build's staging folder, and the program's folder itself.
std::vector<std::filesystem::path> program_asset_folders();

// What the user reads when no folder searched holds the assets.
QString assets_missing_text(const std::vector<std::filesystem::path>& searched);

// One line on standard error, and the same reason in an "Erro" box.
void show_startup_error(const QString& text);

}  // namespace morvane::shell
