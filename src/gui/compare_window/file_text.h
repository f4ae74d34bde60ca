// A bot file's bytes as the compare window shows them: UTF-8 where they are valid UTF-8, and
// Windows-1252 otherwise, as players' configuration files often are.
#pragma once

#include <QByteArray>
#include <QString>

namespace morvane::compare_window {

QString file_text(const QByteArray& content);

}  // namespace morvane::compare_window
