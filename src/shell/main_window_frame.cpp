/*
 * Title and size are applied before the icon is tried, so an unusable icon file still leaves the
 * window correctly framed.
 */
#include "shell/main_window_frame.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>
#include <iostream>

#include "settings.h"

namespace morvane::shell {

void setup_main_window(QWidget& root, const QString& icon_file) {
    root.setWindowTitle(QStringLiteral("Morvane Bot Manager"));
    root.setFixedSize(LARGURA, ALTURA);
    set_window_icon(root, icon_file);
}

void set_window_icon(QWidget& window, const QString& icon_file) {
    if (!QFileInfo::exists(icon_file)) {
        return;
    }
    QImageReader reader(icon_file);
    // The reader keeps the reason for a failed decode, which a QIcon built from the file name
    // would not report.
    const QImage image = reader.read();
    if (image.isNull()) {
        std::cout << "Erro ao definir ícone: " << reader.errorString().toStdString() << std::endl;
        return;
    }
    window.setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

}  // namespace morvane::shell
