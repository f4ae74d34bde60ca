// What the process needs from its platform before the application object exists.
#pragma once

#include <future>

namespace morvane::platform {

// Windows: the process holds the mark by which the setup knows the program is open; a GUI program
// has no console, so when started from one it writes its lines there; unless the user chose a
// platform plugin, text is drawn with the DirectWrite engine; and a static build loads no plugin
// from disk. Elsewhere nothing.
void prepare_process(int argc, char* argv[]);

// Work the toolkit does at its first text, begun at once on a thread of its own so that it runs
// while the toolkit starts (Linux: reading the system's font configuration, a few milliseconds;
// Windows: nothing). Kept until the application object exists: it waits for the work when it
// goes.
std::future<void> prepare_fonts_ahead();

// Once the application object has loaded its platform plugin: the programs the tool starts
// (Explorer, the browser) must not inherit the choice made above.
void application_started();

}  // namespace morvane::platform
