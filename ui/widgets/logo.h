#pragma once
// The logos of the main window, scaled to a height with a Lanczos filter.
#include <QImage>
#include <QPixmap>
#include <QString>

namespace tallyport {

// Resamples `image` to width × height with the Lanczos filter (a = 3), separably.
QImage lanczos_resize(const QImage& image, int width, int height);

// Target height × (width ÷ height of the image), cut to a whole number.
int scaled_width(const QSize& image_size, int target_height);

// The PNG at `path` scaled to `target_height`; a null pixmap on any failure.
QPixmap load_logo(const QString& path, int target_height);

}  // namespace tallyport
