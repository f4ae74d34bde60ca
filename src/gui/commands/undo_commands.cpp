#include "commands/undo_commands.h"

#include "commands/undo_texts.h"
#include "widgets/dialogs.h"
#include "widgets/folder_watch.h"
#include "widgets/long_task.h"

namespace morvane::commands {

UndoCommands::UndoCommands(CommandContext context, const bots::BotUndo& undo)
    : context_(std::move(context)), undo_(undo) {}

QString UndoCommands::next_text() const {
    const std::optional<records::UndoSummary> next = undo_.next();
    return next ? QStringLiteral("Desfazer: ") + undo_title(*next) : QStringLiteral("Desfazer");
}

void UndoCommands::desfazer() {
    const std::optional<records::UndoSummary> next = undo_.next();
    if (!next) {
        widgets::show_warning(context_.parent(), QStringLiteral("Nada para desfazer."));
        return;
    }
    const QString title = undo_title(*next);
    bots::CommandUndo report;
    {
        // An undo renames, trashes and puts back bots' folders, and changes what the cave
        // windows show.
        const widgets::WatchesReleased released(context_.window, true);
        report = widgets::LongTask::run(
            context_.parent(), QStringLiteral("Desfazendo: %1…").arg(title),
            [&](Progress& progress) { return undo_.undo_newest(&progress); });
    }
    context_.refresh_list();
    context_.tidy_ledger();
    const UndoSaid said = undo_said(report, title);
    if (said.text.isEmpty()) {
        return;
    }
    if (said.failed) {
        widgets::show_error(context_.parent(), said.text, said.details);
    } else {
        widgets::show_warning(context_.parent(), said.text, said.details);
    }
}

void UndoCommands::say_what_was_not_kept() const {
    if (const std::error_code unkept = undo_.take_unkept()) {
        widgets::show_warning(context_.parent(), unkept_text(unkept));
    }
    if (const std::size_t dropped = undo_.take_dropped(); dropped > 0) {
        widgets::show_warning(context_.parent(), dropped_text(dropped));
    }
}

}  // namespace morvane::commands
