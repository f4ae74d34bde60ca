// Files and folders dragged from the system's file browser onto a widget: the widget takes the
// drag where it carries local paths, and hands them on when they are dropped.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <vector>

class QWidget;

namespace morvane::widgets {

class DropTarget : public QObject {
    Q_OBJECT

public:
    using Dropped = std::function<void(const std::vector<std::filesystem::path>&)>;
    // Watches `widget` (owned by it) and tells `dropped` the paths of each drop.
    DropTarget(QWidget& widget, Dropped dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dropped dropped_;
};

}  // namespace morvane::widgets
