#include "platform/app_data.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

#include "platform/path_text.h"

namespace morvane::platform {

namespace {

std::optional<QString> environment(const char* name) {
    // An empty value names no folder; joining it would put the bots under the working directory.
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::filesystem::path> app_data_base() {
    if (const auto app_data = environment("APPDATA")) {
        return to_path(*app_data);
    }
#ifdef _WIN32
    return std::nullopt;
#else
    if (const auto data_home = environment("XDG_DATA_HOME")) {
        return to_path(*data_home);
    }
    if (const auto home = environment("HOME")) {
        return to_path(*home) / ".local" / "share";
    }
    return std::nullopt;
#endif
}

}  // namespace morvane::platform
