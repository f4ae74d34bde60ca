#include "shell/dependency_check.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>

#include "build_config.h"
#include "diagnostics.h"

namespace morvane {

namespace {

// Whether the toolkit has a reader of `format` that loads. Only that format's plugin is loaded:
// the list of every supported format would load every image plugin installed.
bool reader_loads(const QByteArray& format) {
    QBuffer nothing;
    QImageReader reader(&nothing, format);
    reader.setAutoDetectImageFormat(false);
    return reader.canRead() || reader.error() != QImageReader::UnsupportedFormatError;
}

}  // namespace

bool garantir_pacote(const QString& nome, const QString& modulo) {
    const QString probe = modulo.isEmpty() ? nome : modulo;
    if (reader_loads(probe.toLatin1())) {
        return true;
    }
    diagnostics::notice("[INFO] Instalando dependência:", nome);
    const QString installer = QString::fromUtf8(build::kPackageInstaller);
    if (installer.isEmpty()) {
        diagnostics::failure("Erro", QStringLiteral("o suporte a '%1' não está disponível e nenhum "
                                                    "instalador de pacotes foi configurado para "
                                                    "instalar '%2'.")
                                         .arg(probe, nome));
        return false;
    }
    // The package name goes as one argument to a program fixed at build time: no shell.
    const int status = QProcess::execute(installer, {nome});
    if (status != 0) {
        diagnostics::failure(
            "Erro",
            QStringLiteral("a instalação de '%1' falhou (código %2).").arg(nome).arg(status));
        return false;
    }
    return true;
}

}  // namespace morvane
