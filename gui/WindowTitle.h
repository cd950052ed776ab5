#pragma once

#include <QString>
#include <string>

namespace skn {

// The text to give setWindowTitle so that the window shows `title` (UTF-8) exactly: Qt takes
// "[*]" in a title for the place of its modified mark and drops it, and shows "[*][*]" as "[*]".
inline QString LiteralWindowTitle(const std::string& title) {
    return QString::fromStdString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace skn
