#include "widgets/command_action.h"

#include <QWidget>

#include "widgets/guarded.h"

namespace morvane::widgets {

namespace {

constexpr const char* kNeedsProperty = "morvane_needs";

}  // namespace

QAction* make_command(QWidget& window, const CommandSpec& spec, std::function<void()> slot) {
    auto* action = new QAction(spec.text, &window);
    action->setObjectName(QString::fromLatin1(spec.name));
    action->setShortcut(spec.key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setProperty(kNeedsProperty, static_cast<int>(spec.needs));
    action->setToolTip(spec.tip.contains(QLatin1String("%1")) ? spec.tip.arg(key_text(*action))
                                                              : spec.tip);
    QObject::connect(action, &QAction::triggered, action,
                     [action, name = spec.name, slot = std::move(slot)] {
                         guarded_command(name, action->text(), slot);
                     });
    if (spec.scope == KeyScope::Window && !spec.key.isEmpty()) {
        window.addAction(action);
    }
    return action;
}

Needs needs_of(const QAction& command) {
    return static_cast<Needs>(command.property(kNeedsProperty).toInt());
}

QString key_text(const QAction& command) {
    return command.shortcut().toString(QKeySequence::PortableText);
}

}  // namespace morvane::widgets
