// The cave window as assistive technologies read it: a window named by its title, whose children
// are its bars and "Fechar", each a button with its name, and for a bar its state and count.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace morvane::cave_window {

// Made by the toolkit for every cave window, once installed (the window installs it).
QAccessibleInterface* cave_window_accessible(const QString& class_name, QObject* object);

}  // namespace morvane::cave_window
