#pragma once
// What a screen reader hears: the words of a text without its emoji (read out as "sparkles" or
// "card index dividers" otherwise), names for the buttons whose text starts with one, and the
// announcement of an outcome that only shows on screen.
#include <QString>

class QApplication;
class QWidget;

namespace tallyport {

// The text without emoji and other pictographs, blanks run together and trimmed on each line;
// Qt's "&&" as "&" and a shortcut's "&" dropped. Empty lines are dropped too.
QString words_without_emoji(const QString& text);
// Whether the text's first character is an emoji or pictograph.
bool starts_with_emoji(const QString& text);

// From now on every button whose text starts with an emoji has the words as its accessible
// name whenever it is shown. Installed once however often it is called.
void install_emoji_button_names(QApplication& app);

// Gives `source` the accessible description `text` and tells assistive technology so, as an
// alert: a user who does not see the window hears it.
void announce(QWidget* source, const QString& text);

}  // namespace tallyport
