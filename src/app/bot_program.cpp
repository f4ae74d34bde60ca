// Morvane Bot Manager: manages the bot folders of the otclientv8 game client.
#include <QApplication>
#include <QStandardPaths>
#include <QWidget>
#include <exception>
#include <future>
#include <memory>
#include <optional>

#include "diagnostics.h"
#include "platform/path_text.h"
#include "platform/startup.h"
#include "platform/termination.h"
#include "settings.h"
#include "shell/app.h"
#include "shell/dependency_check.h"
#include "shell/listing_ahead.h"
#include "shell/scaled_host.h"
#include "shell/screen_fit.h"
#include "shell/single_instance.h"
#include "shell/startup_checks.h"
#include "widgets/toolkit_language.h"

namespace {

void bring_to_front(QWidget& window) {
    window.showNormal();
    window.raise();
    window.activateWindow();
}

int run(const morvane::Settings& settings, morvane::shell::ListingAhead listing, qreal drawn_scale,
        morvane::shell::SingleInstance* instance) {
    morvane::shell::App app(std::make_unique<QWidget>(), settings,
                            morvane::shell::AppServices::system(), std::move(listing));
    std::optional<morvane::shell::ScaledHost> host;  // goes before the App, which owns the window
    if (drawn_scale < 1.0) {
        host.emplace(app.window(), drawn_scale);
    } else {
        app.window().show();
    }
    QWidget& shown = host ? host->shown() : app.window();
    if (instance != nullptr) {
        instance->on_raise([&shown] { bring_to_front(shown); });
    }
    // Asked by the system to end: as if the user closed the window, so that the tool tidies; a
    // question open then is left unanswered (its default, which changes nothing).
    morvane::platform::close_on_termination(&shown, [&shown] {
        shown.close();
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    morvane::platform::prepare_process(argc, argv);
    const std::future<void> fonts_ahead = morvane::platform::prepare_fonts_ahead();
    // The bot root is read while the toolkit starts: reading changes nothing on disk, and what
    // follows (the dependency check, the settings' own error) still comes first.
    const std::optional<morvane::Settings> settings = morvane::Settings::from_environment();
    morvane::shell::ListingAhead listing;
    if (settings) {
        listing = morvane::shell::read_root_ahead(settings->APPDATA_BOTS);
    }
    std::optional<QApplication> application(std::in_place, argc, argv);
    // A screen too small for the window at the system's scale: the toolkit starts again at the
    // largest scale that shows it whole (its scale is fixed when it starts).
    const morvane::shell::WindowFit fit = morvane::shell::fit_main_window();
    if (fit.scale_factor) {
        const std::optional<QByteArray> given =
            qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                ? std::optional<QByteArray>(qgetenv("QT_SCALE_FACTOR"))
                : std::nullopt;
        application.reset();
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*fit.scale_factor, 'f', 3));
        application.emplace(argc, argv);
        // Read once at the start; the file browser and web browser started later get the
        // user's own value, not this window's.
        given ? qputenv("QT_SCALE_FACTOR", *given) : qunsetenv("QT_SCALE_FACTOR");
    }
    morvane::platform::application_started();
    // Names the tool's own data folder (what it wrote into bots), apart from the client's.
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Morvane Bot Manager"));
    if (!morvane::widgets::use_portuguese_toolkit_texts(*application)) {
        morvane::diagnostics::notice("Erro ao carregar traduções do Qt:",
                                     QStringLiteral(":/translations/qtbase_pt_BR.qm"));
    }

    for (const morvane::RequiredComponent& component : morvane::kRequiredComponents) {
        if (!morvane::garantir_pacote(QString::fromLatin1(component.package),
                                      QString::fromLatin1(component.module))) {
            return 1;
        }
    }

    if (!settings) {
        morvane::shell::show_startup_error(
            QStringLiteral("A variável de ambiente APPDATA não está definida: não há onde procurar "
                           "a pasta do otclientv8."));
        return 1;
    }
    // A second start over the same bots brings the first window to the front and ends: two
    // windows would write the same records.
    morvane::shell::SingleInstance::Start start =
        morvane::shell::SingleInstance::start(morvane::shell::SingleInstance::place_for(
            morvane::platform::to_qstring(settings->APPDATA_BOTS),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    if (start.handed_over) {
        return 0;
    }
    const std::unique_ptr<morvane::shell::SingleInstance> instance = std::move(start.instance);
    // The assets from the program's own folder where it holds them all (it is installed), else
    // from the working folder where that does; where neither has them, said now rather than by
    // a window that fails later.
    const std::vector<std::filesystem::path> program_folders =
        morvane::shell::program_asset_folders();
    const std::optional<std::filesystem::path> assets = morvane::find_assets(program_folders);
    if (!assets) {
        morvane::shell::show_startup_error(morvane::shell::assets_missing_text(program_folders));
        return 1;
    }
    morvane::Settings found = *settings;
    found.assets = *assets;

    // Building the window runs outside the event loop's guards: a failure there ends the start
    // with its reason rather than with none.
    try {
        return run(found, std::move(listing), fit.drawn_scale, instance.get());
    } catch (const std::exception& failure) {
        morvane::shell::show_startup_error(QStringLiteral("O programa não pôde abrir: ") +
                                           QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        morvane::shell::show_startup_error(QStringLiteral("O programa não pôde abrir."));
    }
    return 1;
}
