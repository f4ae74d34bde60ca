#include "widgets/guarded.h"

#include <QApplication>

#include "diagnostics.h"
#include "widgets/dialogs.h"

namespace morvane::widgets {

void report_failure(const char* context, const QString& reason, const QString& label) noexcept {
    diagnostics::failure(context, reason);
    if (label.isEmpty()) {
        return;
    }
    try {
        show_error(QApplication::activeWindow(),
                   QStringLiteral("O comando \"%1\" falhou: %2").arg(label, reason));
    } catch (...) {
        // The line above is all that can be said.
    }
}

}  // namespace morvane::widgets
