/*
 * Finds a window's owner by looking for a graphics proxy on its top-level widget.
 */
#include "widgets/owner_window.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

namespace morvane::widgets {

QWidget* owner_window(QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    QWidget* top = window->window();
    if (const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget()) {
        // A proxy outside a scene, or a scene without views, leaves `window` as the answer.
        if (const QGraphicsScene* scene = proxy->scene(); scene && !scene->views().isEmpty()) {
            return scene->views().front();
        }
    }
    return window;
}

}  // namespace morvane::widgets
