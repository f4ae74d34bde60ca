/*
 * Turns the error code of a write into the Portuguese reason shown to the user, testing for the
 * refusals it words itself and leaving the rest to the platform's text.
 */
#include "widgets/refusal_text.h"

#include "platform/error_text.h"
#include "platform/folder.h"
#include "writer/bot_writer.h"

namespace morvane::widgets {

QString refusal_text(const std::error_code& error, Tense tense) {
    const bool asked = tense == Tense::Asked;
    if (platform::is_link_refusal(error)) {
        return asked ? QStringLiteral("é um link; nada será escrito através dele")
                     : QStringLiteral("é um link; nada foi escrito através dele");
    }
    // Compared as a condition, so a system code that maps to ENOTDIR matches as well as a generic
    // one.
    if (error == std::errc::not_a_directory) {
        return asked ? QStringLiteral("não é uma pasta; nada será escrito através dele")
                     : QStringLiteral("não é uma pasta; nada foi escrito através dele");
    }
    if (error == std::errc::is_a_directory) {
        return asked ? QStringLiteral("é uma pasta; nada será escrito sobre ela")
                     : QStringLiteral("é uma pasta; nada foi escrito sobre ela");
    }
    if (writer::is_not_the_bot(error)) {
        return asked ? QStringLiteral("a pasta não é mais a mesma; nada será escrito nela")
                     : QStringLiteral(
                           "a pasta não é mais a que foi verificada; nada foi escrito nela");
    }
    // Has no tense: the same text serves the question and the report.
    return platform::error_text(error);
}

}  // namespace morvane::widgets
