#include "platform/optional_library.h"

namespace morvane::platform {

// Linked into the program.
QString library_failure(OptionalLibrary) {
    return {};
}

}  // namespace morvane::platform
