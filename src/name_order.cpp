#include "name_order.h"

#include <QList>
#include <algorithm>

namespace morvane {

namespace {

std::vector<char32_t> code_points(const QString& text) {
    const QList<uint> ucs4 = text.toUcs4();
    return {ucs4.begin(), ucs4.end()};
}

}  // namespace

std::vector<char32_t> lowered_code_points(const QString& name) {
    return code_points(name.toLower());
}

bool case_blind_less(const QString& a, const QString& b) {
    const auto order = lowered_code_points(a) <=> lowered_code_points(b);
    if (order != 0) {
        return order < 0;
    }
    return code_points(a) < code_points(b);
}

}  // namespace morvane
