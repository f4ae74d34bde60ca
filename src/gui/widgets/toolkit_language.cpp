#include "widgets/toolkit_language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace morvane::widgets {

bool use_portuguese_toolkit_texts(QCoreApplication& application) {
    // Built in, not read from the system: Windows has no Qt translations, and a Linux system may
    // have none or another Qt's.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/translations/qtbase_pt_BR.qm"))) {
        return false;
    }
    translator->setParent(&application);  // the application owns it from here on
    return QCoreApplication::installTranslator(translator.release());
}

}  // namespace morvane::widgets
