// The window's commands, each defined here once.
#include <QAction>
#include <QKeySequence>

#include "shell/app.h"
#include "widgets/command_action.h"

namespace morvane::shell {

using widgets::KeyScope;
using widgets::Needs;

void App::make_commands() {
    const auto command = [this](const widgets::CommandSpec& spec, void (App::*slot)()) {
        return widgets::make_command(root, spec, [this, slot] { (this->*slot)(); });
    };
    const QKeySequence enter(Qt::Key_Enter);  // the list's own key: shown, not bound here
    Commands& c = commands_;
    c.desfazer = command({"desfazer",
                          QStringLiteral("Desfazer"),
                          QKeySequence(Qt::CTRL | Qt::Key_Z),
                          Needs::Nothing,
                          {}},
                         &App::desfazer);
    const QString undo = widgets::key_text(*c.desfazer) + QStringLiteral(" desfaz.");
    c.criar_bot =
        command({"criar_bot", QStringLiteral("Criar Bot"), QKeySequence(Qt::CTRL | Qt::Key_N),
                 Needs::Nothing, QStringLiteral("Criar um bot a partir do modelo (%1).")},
                &App::criar_bot);
    c.excluir = command({"excluir", QStringLiteral("Excluir"), QKeySequence(Qt::Key_Delete),
                         Needs::Any, QStringLiteral("Excluir os bots selecionados (%1). ") + undo},
                        &App::excluir);
    c.renomear = command({"renomear", QStringLiteral("Renomear"), QKeySequence(Qt::Key_F2),
                          Needs::ExactlyOne, QStringLiteral("Renomear o bot selecionado (%1).")},
                         &App::renomear);
    c.abrir_pasta = command({"abrir_pasta",
                             QStringLiteral("Abrir Pasta"),
                             {},
                             Needs::ExactlyOne,
                             QStringLiteral("Abrir a pasta do bot selecionado.")},
                            &App::abrir_pasta);
    c.desinstalar = command({"desinstalar",
                             QStringLiteral("Desinstalar"),
                             {},
                             Needs::Nothing,
                             QStringLiteral("Excluir todos os bots. ") + undo},
                            &App::desinstalar);
    c.abrir_gerenciar_caves = command(
        {"abrir_gerenciar_caves", QStringLiteral("Gerenciar Caves"), enter, Needs::ExactlyOne,
         QStringLiteral("Gerenciar as caves do bot selecionado (%1)."), KeyScope::ShownOnly},
        &App::abrir_gerenciar_caves);
    c.gerenciar_caves_da_selecao = command(
        {"gerenciar_caves_da_selecao", QStringLiteral("Gerenciar Caves"), enter, Needs::Any,
         QStringLiteral("Gerenciar as caves dos bots selecionados (%1)."), KeyScope::ShownOnly},
        &App::gerenciar_caves_da_selecao);
    c.duplicar =
        command({"duplicar", QStringLiteral("Duplicar"), QKeySequence(Qt::CTRL | Qt::Key_D),
                 Needs::ExactlyOne, QStringLiteral("Duplicar o bot selecionado (%1).")},
                &App::duplicar);
    c.atualizar_do_modelo =
        command({"atualizar_do_modelo", QStringLiteral("Atualizar do modelo"),
                 QKeySequence(Qt::CTRL | Qt::Key_U), Needs::Any,
                 QStringLiteral("Atualizar os bots selecionados a partir do modelo (%1).")},
                &App::atualizar_do_modelo);
    c.comparar_com_o_modelo =
        command({"comparar_com_o_modelo",
                 QStringLiteral("Comparar com o modelo"),
                 {},
                 Needs::ExactlyOne,
                 QStringLiteral("Comparar os arquivos que você alterou no bot selecionado com os "
                                "do modelo, e decidir cada um.")},
                &App::comparar_com_o_modelo);
    c.exportar =
        command({"exportar", QStringLiteral("Exportar…"), QKeySequence(Qt::CTRL | Qt::Key_E),
                 Needs::Any, QStringLiteral("Exportar os bots selecionados num arquivo zip (%1).")},
                &App::exportar);
    c.exportar_todos = command(
        {"exportar_todos", QStringLiteral("Exportar todos…"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), Needs::Nothing,
         QStringLiteral("Exportar todos os bots num arquivo zip, com o que o programa sabe de "
                        "cada um, para levá-los a outro PC (%1).")},
        &App::exportar_todos);
    c.importar = command({"importar", QStringLiteral("Importar…"),
                          QKeySequence(Qt::CTRL | Qt::Key_I), Needs::Nothing,
                          QStringLiteral("Importar bots de um arquivo zip, 7z, rar ou tar.gz "
                                         "(%1), ou soltando-o na janela.")},
                         &App::importar);
    c.refresh_list = command({"refresh_list",
                              QStringLiteral("Atualizar lista"),
                              QKeySequence(Qt::Key_F5),
                              Needs::Nothing,
                              {}},
                             &App::refresh_list);
}

}  // namespace morvane::shell
