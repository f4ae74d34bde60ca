// What the user reads for a write the tool would not or could not make into a bot.
#pragma once

#include <QString>
#include <system_error>

namespace morvane::widgets {

enum class Tense { Asked, Done };  // in a question (nothing will be written), or afterwards

// A link or something else in the way, another folder under the bot's name, or the system's
// own reason.
QString refusal_text(const std::error_code& error, Tense tense = Tense::Done);

}  // namespace morvane::widgets
