#include "widgets/drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "platform/path_text.h"
#include "widgets/guarded.h"

namespace morvane::widgets {

namespace {

std::vector<std::filesystem::path> local_paths(const QMimeData* data) {
    std::vector<std::filesystem::path> paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(platform::to_path(url.toLocalFile()));
        }
    }
    return paths;
}

}  // namespace

DropTarget::DropTarget(QWidget& widget, Dropped dropped)
    : QObject(&widget), dropped_(std::move(dropped)) {
    widget.setAcceptDrops(true);
    widget.installEventFilter(this);
}

bool DropTarget::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (local_paths(drag->mimeData()).empty()) {
                return false;
            }
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::filesystem::path> paths = local_paths(drop->mimeData());
            if (paths.empty()) {
                return false;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // After the drop has ended: the file browser that dragged waits for its answer, and
            // the import asks questions of its own.
            QTimer::singleShot(0, this, [this, paths = std::move(paths)] {
                guarded("soltar", [&] { dropped_(paths); });
            });
            return true;
        }
        default:
            return false;
    }
}

}  // namespace morvane::widgets
