// What the main window hands to the world outside the tool; tests put recorders in their place.
#pragma once

#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/trash.h"
#include "shell/decoration.h"

namespace morvane::shell {

// Opens something outside the tool and returns at once; the second argument runs later, on the
// event loop, when it could not be opened.
template <typename Target>
using Opener = std::function<void(const Target&, std::function<void()> failed)>;

struct AppServices {
    Opener<std::filesystem::path> open_folder;
    Opener<QUrl> open_url;
    std::function<PanelPicture(qreal device_pixel_ratio)> build_panel;
    std::optional<platform::Trash> trash;  // where deleted bots go; none: deleted for good
    // Where the tool keeps what it wrote into bots; empty keeps it for this run only.
    std::filesystem::path data_folder;
    QUrl site;

    // The system's file browser and web browser, the real panel and the publisher's site.
    static AppServices system();
};

}  // namespace morvane::shell
