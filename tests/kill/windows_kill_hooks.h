// The kill tests' counter on Windows (see windows_kill_hooks.cpp); on Linux a preloaded shim
// counts instead. Reads MORVANE_KILL_AT and MORVANE_KILL_COUNT as the shim does; does nothing
// where neither is set.
#pragma once

namespace morvane::testing {

void install_kill_hooks();

}  // namespace morvane::testing
