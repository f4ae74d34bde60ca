// Makes sure the image support that the pictures need is loadable before any window opens.
#pragma once

#include <QString>

namespace morvane {

struct RequiredComponent {
    const char* package;  // what the package installer installs
    const char* module;   // what is probed; empty means the package name
};

// The JPEG reader of Qt's image plugins, shipped by Debian's libqt6gui6.
inline constexpr RequiredComponent kRequiredComponents[] = {{"libqt6gui6", "jpeg"}};

// Probes the image format `modulo` (or `nome`). When it is missing, writes
// "[INFO] Instalando dependência: <nome>" and runs the installer named at build time, waiting
// for it. False when start-up must end (no installer, or one that failed), with the reason
// written to standard error.
bool garantir_pacote(const QString& nome, const QString& modulo);

}  // namespace morvane
