// A window drawn smaller than its design, whole, on a screen too small for it at 100 %.
#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>

class QGraphicsProxyWidget;
class QWidget;

namespace morvane::shell {

// Shows `window` (top-level, not yet shown) drawn at `scale` in a host window of that size, with
// its title and icon; the window keeps its own geometry, positions and texts, and gets every
// click and key as before. `window` is lent, not given: it leaves the host when the host goes.
class ScaledHost {
public:
    ScaledHost(QWidget& window, qreal scale);
    ~ScaledHost();
    ScaledHost(const ScaledHost&) = delete;
    ScaledHost& operator=(const ScaledHost&) = delete;

    QWidget& shown() { return view_; }  // the top-level window the user sees

private:
    QGraphicsScene scene_;
    QGraphicsView view_;
    QGraphicsProxyWidget* proxy_;  // owned by the scene
};

}  // namespace morvane::shell
