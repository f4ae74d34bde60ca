// The main window's frame: title, fixed size and icon.
#pragma once

#include <QString>

class QWidget;

namespace morvane::shell {

// Titles the window, fixes it at LARGURA x ALTURA and sets the icon from `icon_file`.
void setup_main_window(QWidget& root, const QString& icon_file);

// Sets `icon_file` as the icon of `window` alone. A missing file changes nothing and says nothing;
// one that cannot be used writes "Erro ao definir ícone: <reason>" to standard output.
void set_window_icon(QWidget& window, const QString& icon_file);

}  // namespace morvane::shell
