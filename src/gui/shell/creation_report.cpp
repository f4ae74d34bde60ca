#include "shell/creation_report.h"

#include "bots/bot_names.h"
#include "platform/error_text.h"
#include "widgets/dialogs.h"

namespace morvane::shell {

std::optional<QString> ask_name(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& prefill) {
    std::optional<QString> name = widgets::ask_text(parent, title, prompt, prefill);
    if (name && name->isEmpty()) {
        return std::nullopt;
    }
    return name;
}

void after_creation(QWidget* parent, const bots::CreateResult& result, const QString& source,
                    const QString& missing, const std::function<void()>& refresh,
                    const std::function<void()>& made) {
    switch (result.outcome) {
        case bots::CreateOutcome::InvalidName:
            widgets::show_error(parent, bots::invalid_name_message());
            return;
        case bots::CreateOutcome::NameTaken:
            widgets::show_error(parent, kNameTaken);
            return;
        case bots::CreateOutcome::TemplateMissing:
            refresh();
            widgets::show_error(parent, missing);
            return;
        case bots::CreateOutcome::Failed:
            if (result.error) {
                // The bot folder itself could not be made: nothing is on disk.
                widgets::show_error(parent, QStringLiteral("Não foi possível criar o bot.\n") +
                                                platform::error_text(result.error));
                return;
            }
            // What was partly copied is as the store left it: the list shows that.
            refresh();
            widgets::show_error(parent, QStringLiteral("Não foi possível criar o bot: alguns "
                                                       "arquivos de '%1' não foram copiados.")
                                            .arg(source));
            return;
        case bots::CreateOutcome::Created:
            refresh();
            made();
            return;
        case bots::CreateOutcome::Cancelled:
            refresh();  // the user stopped it: nothing of it is left, nothing to say
            return;
    }
}

}  // namespace morvane::shell
