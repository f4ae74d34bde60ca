// Morvane Bot Manager: manages the bot folders of the otclientv8 game client.
#include <QApplication>
#include <QWidget>
#include <iostream>

#include "dependency_check.h"
#include "platform/startup.h"
#include "settings.h"
#include "shell/app.h"

int main(int argc, char* argv[]) {
    morvane::platform::prepare_process(argc, argv);
    QApplication application(argc, argv);
    morvane::platform::application_started();

    for (const morvane::RequiredComponent& component : morvane::kRequiredComponents) {
        if (const auto error = morvane::garantir_pacote(QString::fromLatin1(component.package),
                                                        QString::fromLatin1(component.module))) {
            std::cerr << "Erro: " << error->toStdString() << std::endl;
            return 1;
        }
    }

    const std::optional<morvane::Settings> settings = morvane::Settings::from_environment();
    if (!settings) {
        std::cerr << "Erro: a variável de ambiente APPDATA não está definida; não há onde "
                     "procurar a pasta do otclientv8."
                  << std::endl;
        return 1;
    }

    QWidget root;
    morvane::shell::App app(root, *settings, morvane::shell::AppServices::system());
    root.show();
    return QApplication::exec();
}
