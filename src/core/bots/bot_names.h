// The list label that ties a line of the bot list to a bot folder, and the rule for typed names.
#pragma once

#include <QString>

namespace morvane::bots {

// "<position> - <name>", the position counted over every entry of the bot root.
QString make_label(qsizetype position, const QString& name);

// `base` followed by `suffix`, the base shortened at a character boundary where the whole would
// be longer than a file name may be (255 bytes of UTF-8, and 255 UTF-16 units).
QString fit_name(const QString& base, const QString& suffix);

// The error shown for `name`, which `is_valid_bot_name` refuses: a name the tool keeps for
// itself is said to be so; any other names the characters from the rule's own table.
QString invalid_name_message(const QString& name = {});

// A name a bot may take: one Windows accepts (see names::is_windows_name), and none of the names
// the tool keeps for its own folders. Only typed and imported names are judged by it.
bool is_valid_bot_name(const QString& name);

}  // namespace morvane::bots
