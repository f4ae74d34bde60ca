// The list label that ties a line of the bot list to a bot folder, and the rule for typed names.
#pragma once

#include <QString>

namespace morvane::bots {

// "<position> - <name>", the position counted over every entry of the bot root.
QString make_label(qsizetype position, const QString& name);

// `base` followed by `suffix`, the base shortened at a character boundary where the whole would
// be longer than a file name may be (255 bytes of UTF-8, and 255 UTF-16 units).
QString fit_name(const QString& base, const QString& suffix);

// The error shown for a name `is_valid_bot_name` refuses, naming the characters from the rule's
// own table.
QString invalid_name_message();

// One plain folder name that Windows accepts: none of \ / : * ? " < > | or a control character,
// not ending in a space or a dot, not a reserved device name, valid Unicode. The bot folders belong
// to a Windows client, so the rule is the same on every platform. Only typed names are judged by
// it.
bool is_valid_bot_name(const QString& name);

}  // namespace morvane::bots
