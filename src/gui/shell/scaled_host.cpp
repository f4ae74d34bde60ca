#include "shell/scaled_host.h"

#include <QGraphicsProxyWidget>
#include <QWidget>
#include <cmath>

namespace morvane::shell {

namespace {

// A proxy hands its scene's palette and font down to the widget it holds; the scene gets the
// window's own first, so that the window looks as it does on its own.
QGraphicsScene& scene_like(QGraphicsScene& scene, const QWidget& window) {
    scene.setPalette(window.palette());
    scene.setFont(window.font());
    return scene;
}

}  // namespace

ScaledHost::ScaledHost(QWidget& window, qreal scale)
    : proxy_(scene_like(scene_, window).addWidget(&window)) {
    view_.setScene(&scene_);
    view_.setWindowTitle(window.windowTitle());
    view_.setWindowIcon(window.windowIcon());
    view_.setFrameShape(QFrame::NoFrame);
    view_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No antialiasing of shapes: the seams between neighbouring widgets would let light through.
    view_.setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    view_.setSceneRect(proxy_->boundingRect());
    view_.scale(scale, scale);
    view_.setFixedSize(static_cast<int>(std::ceil(window.width() * scale)),
                       static_cast<int>(std::ceil(window.height() * scale)));
    view_.show();
}

ScaledHost::~ScaledHost() {
    // The proxy would delete the window it holds; its owner lets it go.
    proxy_->setWidget(nullptr);
}

}  // namespace morvane::shell
