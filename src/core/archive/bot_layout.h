// Where the bots of an archive begin. A bot's folder holds at least one of the names a bot is
// known by (the template's top-level names, and `cavebot_configs`); an archive is read as players
// make them: bots at its top; one folder around a bot ("Extract here", then "Send to zip"); one
// folder of bots (the whole bot folder zipped); or one bot's loose content with no folder.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace morvane::archive {

// A bot's marker lies at most this many names down (a bot in a folder around it): a layout is
// read from the paths of that many names or fewer.
inline constexpr qsizetype kLayoutLevels = 3;

// An entry of the archive, or a folder on the way to one.
struct LayoutEntry {
    QStringList parts;
    bool folder = false;
};

struct BotLayout {
    bool read = false;        // false: no layout the rule reads; `seen` says what was there
    bool loose = false;       // the archive's top is one bot's content
    QList<QStringList> bots;  // else each bot's folder, from the top
    QStringList seen;         // the top entries (a folder ends in "/"), where none was read
    // How many folders lie above each bot's content: 0 for loose content.
    int depth() const {
        return loose || bots.isEmpty() ? 0 : static_cast<int>(bots.front().size());
    }
};

// The name of the tool's own folder in the zips it writes, and of the list there of the top
// folders that are bots (a bot with no file of the template's is one too).
inline constexpr char kToolFolder[] = ".morvane-bot-manager";
inline constexpr char kBotList[] = "bots.txt";
// Its folders for a zip of every bot: each bot's record, and the versions the records name.
inline constexpr char kRecordsFolder[] = "records";
inline constexpr char kVersionsFolder[] = "versions";

// What a layout's top held, for a message: the first ten names (a zip of a thousand files names
// ten), then "…".
QString listed_names(const QStringList& seen);

// `declared`: the tool's own list, where the archive carries one; the top folders it names are
// the bots.
BotLayout read_layout(const std::vector<LayoutEntry>& entries, const QStringList& markers,
                      const std::optional<QStringList>& declared = std::nullopt);

}  // namespace morvane::archive
