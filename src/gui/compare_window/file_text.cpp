#include "compare_window/file_text.h"

#include <QStringDecoder>
#include <array>

namespace morvane::compare_window {

namespace {

// Windows-1252 where it differs from Latin-1 (0x80 to 0x9F); its five unused bytes as Latin-1's
// control characters, as Windows itself maps them. The toolkit built without ICU has no such
// codec of its own.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString windows_1252(const QByteArray& content) {
    QString text(content.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i) {
        const auto byte = static_cast<unsigned char>(content[i]);
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(kHigh[byte - 0x80])
                                              : QChar(static_cast<char16_t>(byte));
    }
    return text;
}

}  // namespace

QString file_text(const QByteArray& content) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(content);
    return utf8.hasError() ? windows_1252(content) : text;
}

}  // namespace morvane::compare_window
