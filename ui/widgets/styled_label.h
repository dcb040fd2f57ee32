#pragma once
// Labels with their own face, size and colour. The program's style sheet sets the face and size
// of every widget, so a label's own look goes in its own style sheet, which takes precedence.
#include <QString>

#include <utility>

class QLabel;

namespace tallyport {

struct TextLook {
    TextLook(int points_, bool bold_ = false, bool italic_ = false, QString colour_ = {},
             QString family_ = "Segoe UI")
        : points(points_),
          bold(bold_),
          italic(italic_),
          colour(std::move(colour_)),
          family(std::move(family_)) {}
    int points;
    bool bold;
    bool italic;
    QString colour;  // empty: the palette's text colour
    QString family;
};

QLabel* styled_label(const QString& text, const TextLook& look);
void set_text_look(QLabel* label, const TextLook& look);
// Wraps the label's text at `pixels`: as wide as its longest line, but no wider than that, so a
// short text keeps one line and a long one gets the height its wrapped lines need.
QLabel* wrap_at(QLabel* label, int pixels);

}  // namespace tallyport
