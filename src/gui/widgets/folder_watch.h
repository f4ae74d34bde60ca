// Follows a folder on disk, for windows that show what is in it.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace morvane::widgets {

// Runs `changed` (guarded, named `context` in its diagnostic) once a burst of changes to `folder`
// has settled, for as long as `owner` lives. A folder removed and made again is followed again.
void follow_folder(QObject& owner, const QString& folder, const char* context,
                   std::function<void()> changed);

}  // namespace morvane::widgets
