#pragma once
// The logos of the main window, scaled to a height with a Lanczos filter.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace tallyport {

// Resamples `image` to width × height with the Lanczos filter (a = 3), separably.
QImage lanczos_resize(const QImage& image, int width, int height);

// Target height × (width ÷ height of the image), cut to a whole number.
int scaled_width(const QSize& image_size, int target_height);

// The PNG at `path` scaled to `target_height` logical pixels; a null pixmap on any failure.
// On a screen of `device_pixel_ratio` 2 the full-size artwork is scaled to twice the pixels,
// so the logo is as sharp as the screen, not the 1x picture blown up.
QPixmap load_logo(const QString& path, int target_height, double device_pixel_ratio = 1.0);
// `image` scaled as above.
QPixmap scaled_logo(const QImage& image, int target_height, double device_pixel_ratio);

// The main window's logo: at its full height where there is room, shrinking (never below
// `min_height`) when the window is too short for it, rather than being cut.
class ShrinkingLogo : public QLabel {
    // findChild<ShrinkingLogo*> casts by the meta-object: without its own, any label would pass.
    Q_OBJECT

public:
    ShrinkingLogo(QImage artwork, int full_height, int min_height, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int shown_height() const { return shown_height_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_at(int height);

    QImage artwork_;
    int full_height_;
    int min_height_;
    int shown_height_ = 0;
};

}  // namespace tallyport
