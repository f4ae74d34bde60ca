// What the process needs from its platform before the application object exists.
#pragma once

namespace morvane::platform {

// Windows: the process holds the mark by which the setup knows the program is open; a GUI program
// has no console, so when started from one it writes its lines there; unless the user chose a
// platform plugin, text is drawn with the DirectWrite engine; and a static build loads no plugin
// from disk. Elsewhere nothing.
void prepare_process(int argc, char* argv[]);

// Once the application object has loaded its platform plugin: the programs the tool starts
// (Explorer, the browser) must not inherit the choice made above.
void application_started();

}  // namespace morvane::platform
