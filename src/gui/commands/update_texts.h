// What "Atualizar do modelo" says: the one question with what would change, and what could not
// be written.
#pragma once

#include <QString>
#include <filesystem>
#include <vector>

#include "bots/bot_updates.h"

namespace morvane::commands {

struct UpdateQuestion {
    QString text;
    QString details;  // every name, where the text shows only the first
    bool nothing_to_write = false;
};

// The question before an update: what it adds, replaces, merges, keeps and cannot write, bot by
// bot; without a question where nothing would be written.
UpdateQuestion update_question(const bots::UpdatePlan& plan);

// "Não foi possível atualizar:" and a line per file; `root` is the bot root, for asking the
// system which program holds a file.
QString failure_text(const bots::UpdateFailures& failures, const std::filesystem::path& root);

// The bots of a plan with files the compare window shows, in the plan's order.
std::vector<std::filesystem::path> bots_to_compare(const bots::UpdatePlan& plan);

}  // namespace morvane::commands
