#include "platform/startup.h"

namespace morvane::platform {

// A POSIX program has its standard streams and its platform plugin from its parent already.
void prepare_process(int, char*[]) {}
void application_started() {}

}  // namespace morvane::platform
