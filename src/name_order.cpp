#include "name_order.h"

namespace morvane {

namespace {

std::u32string code_points(const QString& text) {
    std::u32string points;
    points.reserve(static_cast<std::size_t>(text.size()));
    for (auto it = text.begin(), end = text.end(); it != end; ++it) {
        char32_t point = it->unicode();
        if (it->isHighSurrogate() && it + 1 != end && (it + 1)->isLowSurrogate()) {
            point = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        points.push_back(point);
    }
    return points;
}

}  // namespace

std::u32string lowered_code_points(const QString& name) {
    return code_points(name.toLower());
}

NameKey name_key(const QString& name) {
    return {lowered_code_points(name), code_points(name)};
}

bool case_blind_less(const QString& a, const QString& b) {
    return name_key(a) < name_key(b);
}

}  // namespace morvane
