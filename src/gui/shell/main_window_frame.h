// The main window's frame: title, fixed size and icon.
#pragma once

#include <QString>

class QWidget;

namespace morvane::shell {

// Titles the window, fixes it at LARGURA x ALTURA and sets the icon from `icon_file`.
void setup_main_window(QWidget& root, const QString& icon_file);

}  // namespace morvane::shell
