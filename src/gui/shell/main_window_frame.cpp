#include "shell/main_window_frame.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

#include "diagnostics.h"
#include "settings.h"

namespace morvane::shell {

namespace {

// Sets `icon_file` as the icon of `window` alone. A missing file changes nothing and says nothing;
// one that cannot be used writes "Erro ao definir ícone: <reason>" to standard output.
void set_window_icon(QWidget& window, const QString& icon_file) {
    if (!QFileInfo::exists(icon_file)) {
        return;
    }
    // As a PNG first, which the toolkit reads itself: asked to find the format from the content,
    // it would load every image plugin installed to ask each of them.
    QImageReader as_png(icon_file, "png");
    as_png.setAutoDetectImageFormat(false);
    QImage image = as_png.read();
    if (image.isNull()) {
        QImageReader reader(icon_file);  // whatever its content is
        image = reader.read();
        if (image.isNull()) {
            diagnostics::notice("Erro ao definir ícone:", reader.errorString());
            return;
        }
    }
    // Converted where it lies: the icon is never held twice.
    window.setWindowIcon(QIcon(QPixmap::fromImage(std::move(image))));
}

}  // namespace

void setup_main_window(QWidget& root, const QString& icon_file) {
    root.setWindowTitle(QStringLiteral("Morvane Bot Manager"));
    root.setFixedSize(LARGURA, ALTURA);
    set_window_icon(root, icon_file);
}

}  // namespace morvane::shell
