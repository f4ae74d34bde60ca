/*
 * Builds the command buttons from one table, so a button's label, colour, place and command are
 * all changed in a single row. make_command_bar walks the table, geometry_of turns design
 * coordinates into window ones through scaled(), and each button is tied to an action of the
 * caller's CommandActions. The buttons hold no behaviour of their own and forward clicks to those
 * actions.
 */
#include "bot_list/command_bar.h"

#include <QAction>
#include <QPushButton>
#include <array>

#include "settings.h"
#include "widgets/canvas_items.h"
#include "widgets/flat_button.h"

namespace morvane::bot_list {

namespace {

// A design_width of 0 marks a width that geometry_of works out; the member pointer names an action
// before any CommandActions object exists.
struct ButtonSpec {
    const char* label;
    QRgb background;
    int design_x;
    int design_row;  // 0 or 1
    int design_width;
    QAction* CommandActions::*action;
};

constexpr int kDesignRowY = 830;
constexpr int kDesignRowStep = 58;
constexpr int kDesignHeight = 48;

const std::array<ButtonSpec, 6> kButtons = {{
    {"Criar Bot", 0x006400, 40, 0, 150, &CommandActions::criar_bot},
    {"Excluir Bot", 0x8B0000, 210, 0, 150, &CommandActions::excluir},
    {"Renomear Bot", 0x00008B, 380, 0, 150, &CommandActions::renomear},
    {"Abrir Pasta", 0x2F4F4F, 550, 0, 130, &CommandActions::abrir_pasta},
    {"Desinstalar", 0x444444, 210, 1, 150, &CommandActions::desinstalar},
    {"Gerenciar Caves", 0xFF8C00, 40, 1, 0, &CommandActions::abrir_gerenciar_caves},
}};

QRect geometry_of(const ButtonSpec& spec) {
    const int y = scaled(kDesignRowY) + spec.design_row * scaled(kDesignRowStep);
    // The cave button runs from its x to design 680: 26 to 442 at this scale.
    const int width =
        spec.design_width > 0 ? scaled(spec.design_width) : scaled(680) - scaled(spec.design_x);
    return {scaled(spec.design_x), y, width, scaled(kDesignHeight)};
}

}  // namespace

void make_command_bar(QWidget& window, const CommandActions& actions) {
    const QFont font = widgets::make_font(QStringLiteral("Arial"), scaled(14), true);
    for (const ButtonSpec& spec : kButtons) {
        QPushButton* button =
            widgets::make_flat_button(window, QString::fromUtf8(spec.label),
                                      QColor(spec.background), font, geometry_of(spec));
        // The member pointer is resolved against the caller's struct here, so each of its pointers
        // must be set: the action is dereferenced at once for its name and tooltip.
        QAction* action = actions.*spec.action;
        button->setObjectName(action->objectName());
        button->setToolTip(action->toolTip());
        // Its name is its label, also where another button covers it (Desinstalar).
        button->setAccessibleName(button->text());
        button->setAccessibleDescription(action->toolTip());
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
}

}  // namespace morvane::bot_list
