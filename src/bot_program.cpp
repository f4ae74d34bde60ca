// Morvane Bot Manager: manages the bot folders of the otclientv8 game client.
#include <QApplication>
#include <QWidget>
#include <future>
#include <iostream>
#include <optional>

#include "dependency_check.h"
#include "platform/startup.h"
#include "settings.h"
#include "shell/app.h"
#include "shell/run_ahead.h"

int main(int argc, char* argv[]) {
    morvane::platform::prepare_process(argc, argv);
    // The bot root is read while the toolkit starts: reading changes nothing on disk, and what
    // follows (the dependency check, the settings' own error) still comes first.
    const std::optional<morvane::Settings> settings = morvane::Settings::from_environment();
    std::future<morvane::bots::BotListing> first_listing;
    if (settings) {
        first_listing = morvane::shell::run_ahead(
            [root = settings->APPDATA_BOTS] { return morvane::bots::read_bot_root(root); });
    }
    QApplication application(argc, argv);
    morvane::platform::application_started();

    for (const morvane::RequiredComponent& component : morvane::kRequiredComponents) {
        if (const auto error = morvane::garantir_pacote(QString::fromLatin1(component.package),
                                                        QString::fromLatin1(component.module))) {
            std::cerr << "Erro: " << error->toStdString() << std::endl;
            return 1;
        }
    }

    if (!settings) {
        std::cerr << "Erro: a variável de ambiente APPDATA não está definida; não há onde "
                     "procurar a pasta do otclientv8."
                  << std::endl;
        return 1;
    }

    QWidget root;
    morvane::shell::App app(root, *settings, morvane::shell::AppServices::system(),
                            std::move(first_listing));
    root.show();
    return QApplication::exec();
}
