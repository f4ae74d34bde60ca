// What the commands that make a bot (create, duplicate, import) ask and say.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "bots/new_bot.h"

class QWidget;

namespace morvane::commands {

inline const QString kNameTaken = QStringLiteral("Já existe um bot com esse nome!");

// The name typed, or nullopt when cancelled or left empty.
std::optional<QString> ask_name(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& prefill = {});

// Creation, duplication and import say the same. `name` is the name typed, `source` names what
// was copied, `missing` what is said when it is not there; `refresh` reads the list again before a
// box that is about what it shows.
void after_creation(QWidget* parent, const bots::CreateResult& result, const QString& name,
                    const QString& source, const QString& missing,
                    const std::function<void()>& refresh, const std::function<void()>& made);

}  // namespace morvane::commands
