// The toolkit's own texts (a text field's menu, a dialog's standard buttons) in Portuguese, as
// every text of the tool is, whatever the system's language.
#pragma once

class QCoreApplication;

namespace morvane::widgets {

// Returns false where the built-in translation could not be loaded; the toolkit then speaks
// English.
bool use_portuguese_toolkit_texts(QCoreApplication& application);

}  // namespace morvane::widgets
