#include "widgets/guarded.h"

#include <QApplication>
#include <cstring>

#include "diagnostics.h"
#include "widgets/dialogs.h"

namespace morvane::widgets {

namespace {

// The commands as the user knows them; what no person started (the watches) has none.
QString command_label(const char* context) {
    static const std::pair<const char*, const char*> kCommands[] = {
        {"criar_bot", "Criar Bot"},
        {"excluir", "Excluir Bot"},
        {"renomear", "Renomear Bot"},
        {"abrir_pasta", "Abrir Pasta"},
        {"desinstalar", "Desinstalar"},
        {"abrir_gerenciar_caves", "Gerenciar Caves"},
        {"on_toggle", "Gerenciar Caves"},
        {"duplicar", "Duplicar"},
        {"atualizar_do_modelo", "Atualizar do modelo"},
        {"desfazer_exclusao", "Desfazer a exclusão"},
        {"refresh_list", "Atualizar a lista"},
        {"visitar_site", "Visitar Site"},
        {"menu", "o menu do bot"},
    };
    for (const auto& [name, label] : kCommands) {
        if (std::strcmp(name, context) == 0) {
            return QString::fromUtf8(label);
        }
    }
    return {};
}

}  // namespace

void report_failure(const char* context, const QString& reason) noexcept {
    diagnostics::failure(context, reason);
    const QString label = command_label(context);
    if (label.isEmpty()) {
        return;
    }
    try {
        show_error(QApplication::activeWindow(),
                   QStringLiteral("O comando \"%1\" falhou: %2").arg(label, reason));
    } catch (...) {
        // The line above is all that can be said.
    }
}

}  // namespace morvane::widgets
