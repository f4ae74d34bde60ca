#include "commands/creation_report.h"

#include "bots/bot_names.h"
#include "platform/error_text.h"
#include "platform/folder_cursor.h"
#include "platform/path_text.h"
#include "widgets/dialogs.h"

namespace morvane::commands {

std::optional<QString> ask_name(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& prefill) {
    std::optional<QString> name = widgets::ask_text(parent, title, prompt, prefill);
    if (name && name->isEmpty()) {
        return std::nullopt;
    }
    return name;
}

void after_creation(QWidget* parent, const bots::CreateResult& result, const QString& name,
                    const QString& source, const QString& missing,
                    const std::function<void()>& refresh, const std::function<void()>& made) {
    switch (result.outcome) {
        case bots::CreateOutcome::InvalidName:
            widgets::show_error(parent, bots::invalid_name_message(name));
            return;
        case bots::CreateOutcome::NameTaken:
            widgets::show_error(parent, kNameTaken);
            return;
        case bots::CreateOutcome::TemplateMissing:
            refresh();
            widgets::show_error(parent, missing);
            return;
        case bots::CreateOutcome::Failed: {
            // Nothing of the bot is on disk either way.
            refresh();
            QString text = QStringLiteral("Não foi possível criar o bot.");
            if (!result.at.empty()) {
                QString entry = platform::name_text(result.at);
                entry.replace(QChar(char16_t(platform::kSeparator)), QLatin1Char('/'));
                if (entry.endsWith(QLatin1Char('/'))) {
                    entry.chop(1);
                }
                text = QStringLiteral("Não foi possível criar o bot: '%1' de '%2' não foi copiado.")
                           .arg(entry, source);
            }
            widgets::show_error(parent, text + QLatin1Char('\n') +
                                            platform::error_text(result.error) +
                                            QStringLiteral("\nNada foi criado."));
            return;
        }
        case bots::CreateOutcome::Created:
            refresh();
            made();
            return;
        case bots::CreateOutcome::Cancelled:
            refresh();  // the user stopped it: nothing of it is left, nothing to say
            return;
    }
}

}  // namespace morvane::commands
