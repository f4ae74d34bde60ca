/*
 * Looks for an image format among those Qt can read and, where it is missing, runs the configured
 * installer and waits for it.
 */
#include "dependency_check.h"

#include <QImageReader>
#include <QProcess>
#include <iostream>

namespace morvane {

// No value means success; a string is the error text. With `modulo` empty, `nome` itself is looked
// up, case-sensitively.
std::optional<QString> garantir_pacote(const QString& nome, const QString& modulo) {
    const QString probe = modulo.isEmpty() ? nome : modulo;
    if (QImageReader::supportedImageFormats().contains(probe.toLatin1())) {
        return std::nullopt;
    }
    std::cout << "[INFO] Instalando dependência: " << nome.toStdString() << std::endl;
    const QString installer = QStringLiteral(MORVANE_PACKAGE_INSTALLER);
    if (installer.isEmpty()) {
        return QStringLiteral(
                   "o suporte a '%1' não está disponível e nenhum instalador de "
                   "pacotes foi configurado para instalar '%2'.")
            .arg(probe, nome);
    }
    // The package name goes as one argument to a program fixed at build time: no shell.
    const int status = QProcess::execute(installer, {nome});
    // Not only the installer's own exit code: execute gives -2 where it cannot start and -1 where
    // it crashes.
    if (status != 0) {
        return QStringLiteral("a instalação de '%1' falhou (código %2).").arg(nome).arg(status);
    }
    // Decided by exit code 0 alone; the formats are not looked up again.
    return std::nullopt;
}

}  // namespace morvane
