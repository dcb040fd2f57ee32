#pragma once
// Paths as the texts that widgets show, and back, in UTF-8 on every system.
#include <QString>
#include <filesystem>
#include <string>

#include "engine/os/utf8_path.h"

namespace tallyport {

inline QString qt_text_of_path(const std::filesystem::path& path) {
    return QString::fromStdString(path_to_utf8(path));
}

inline std::filesystem::path path_of_qt_text(const QString& text) {
    return path_from_utf8(text.toStdString());
}

inline QString qt_text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace tallyport
