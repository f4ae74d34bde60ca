#include "diagnostics.h"

#include <iostream>

namespace morvane::diagnostics {

namespace {

// Flushed at once: the lines must come out in order with what the toolkit writes.
void write_line(std::ostream& stream, std::string_view lead, std::string_view between,
                const QString& text) {
    stream << lead << between << text.toStdString() << std::endl;
}

}  // namespace

void notice(std::string_view lead, const QString& text) {
    write_line(std::cout, lead, " ", text);
}

void failure(std::string_view context, const QString& text) {
    write_line(std::cerr, context, ": ", text);
}

}  // namespace morvane::diagnostics
