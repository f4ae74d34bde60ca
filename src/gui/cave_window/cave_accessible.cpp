/*
 * Presents the cave window's canvas items, which are not widgets, to assistive technologies as
 * buttons. The factory makes a WindowAccessible for a CaveWindow, and that creates one
 * ControlAccessible per control when a child is first asked for. Both hold the window through a
 * QPointer and ask it for names, rectangles and focus at each call, so nothing is cached that
 * could go stale. The shared key is the control's index, which must mean the same in both classes
 * and in the window.
 */
#include "cave_window/cave_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

#include "cave_window/cave_window.h"

namespace morvane::cave_window {

namespace {

// One bar, or "Fechar": a canvas item, so a child with no object of its own.
class ControlAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ControlAccessible(CaveWindow* window, int index) : window_(window), index_(index) {}

    // The QPointer turns null when the window is destroyed, while a client may still hold this
    // interface; the methods that read the window's controls check this first.
    bool isValid() const override { return window_ && index_ < window_->control_count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_ ? window_->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(window_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        switch (kind) {
            case QAccessible::Name:
                return window_->control_name(index_);
            case QAccessible::Description:
                return window_->control_description(index_);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return isValid() ? window_->control_screen_rect(index_) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.focused = isValid() && window_->focused_control() == index_;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // Goes through press_control as the keyboard does, so the focus frame moves to the control
    // too. Other action names are ignored.
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid()) {
            window_->press_control(index_);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return action == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QPointer<CaveWindow> window_;
    int index_;
};

// Replaces the child list of QAccessibleWidget, which would otherwise report the canvas widget
// instead of the bars drawn on it.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(CaveWindow* window)
        : QAccessibleWidget(window, QAccessible::Window), cave_(window) {}
    // The children have no QObject whose destruction would remove them from the toolkit's cache,
    // so they are deleted by id here.
    ~WindowAccessible() override {
        for (const QAccessible::Id id : ids_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return cave_ ? cave_->control_count() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // Fills the gap up to the index, so that position in ids_ equals control index: a first
        // call with 3 registers 0, 1, 2 and 3. Later calls find the same interface by its id,
        // which keeps its identity stable for clients.
        while (static_cast<int>(ids_.size()) <= index) {
            ids_.push_back(QAccessible::registerAccessibleInterface(
                new ControlAccessible(cave_, static_cast<int>(ids_.size()))));
        }
        return QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares with registered children only; one that was never asked for cannot be the
        // argument.
        for (int index = 0; index < static_cast<int>(ids_.size()); ++index) {
            if (QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(index)]) == child) {
                return index;
            }
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        return cave_ && cave_->focused_control() >= 0 ? child(cave_->focused_control()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // childCount is 0 once the window is gone, so the loop body can use cave_ without a check.
        // A point between the bars gives null.
        for (int index = 0; index < childCount(); ++index) {
            if (cave_->control_screen_rect(index).contains(x, y)) {
                return child(index);
            }
        }
        return nullptr;
    }

private:
    QPointer<CaveWindow> cave_;
    mutable std::vector<QAccessible::Id> ids_;  // the toolkit owns the children's interfaces
};

}  // namespace

QAccessibleInterface* cave_window_accessible(const QString& class_name, QObject* object) {
    // The toolkit offers other classes to this factory too; null leaves them to the next one. The
    // toolkit owns the interface returned.
    if (class_name == QLatin1String(CaveWindow::staticMetaObject.className())) {
        if (auto* window = qobject_cast<CaveWindow*>(object)) {
            return new WindowAccessible(window);
        }
    }
    return nullptr;
}

}  // namespace morvane::cave_window
