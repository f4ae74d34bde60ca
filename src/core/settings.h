// The fixed settings of the tool: the design scale, the window size, asset names and the bot root.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace morvane {

// The main window is designed on a 720 x 1280 grid and shown at this factor.
inline constexpr double ESCALA = 0.65;

// A design length or font size as shown: scaled in double precision, truncated toward zero.
constexpr int scaled(double design) {
    return static_cast<int>(design * ESCALA);
}

inline constexpr int LARGURA = scaled(720);
inline constexpr int ALTURA = scaled(1280);

// Assets, looked up relative to the working directory every time they are used.
inline constexpr const char* FUNDO = "fundo.jpeg";
// The same background at twice the window's size, for screens above 100 % (the @2x convention).
inline constexpr const char* FUNDO_2X = "fundo@2x.jpeg";
inline constexpr const char* JANELA = "janela.jpeg";
inline constexpr const char* LOGO = "logo.png";
inline constexpr const char* BOT_DATA = "bot_data";
inline constexpr const char* CAVES_DIR = "caves";

struct Settings {
    std::filesystem::path APPDATA_BOTS;
    // Where the assets are looked up; empty is the working directory of the moment each is used.
    std::filesystem::path assets;

    std::filesystem::path asset(const char* name) const { return assets / name; }

    // The bot root under the client's per-user folder; nullopt when no base folder is known.
    static std::optional<Settings> from_environment();
};

// Whether `folder` holds all of the tool's assets (the background, the template, the library): a
// home folder with a `caves` folder of its own is no folder of the tool's.
bool holds_assets(const std::filesystem::path& folder);

// Where the assets are: the first of `program_folders` (the program's own, where it is installed)
// that holds them all, else the working directory where it does (empty: they are looked up
// there as they are used); nullopt where none does.
std::optional<std::filesystem::path> find_assets(
    const std::vector<std::filesystem::path>& program_folders);

}  // namespace morvane
