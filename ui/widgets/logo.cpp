/*
 * Scales an image with a Lanczos filter and keeps a label's picture matched to the label's height.
 * The resize first works out the weights for columns and rows, then makes a horizontal pass into a
 * float buffer and a vertical pass over that. On top of it, scaled_logo accounts for the screen's
 * pixel ratio, and ShrinkingLogo asks for a new picture when its height changes within its limits.
 */
#include "ui/widgets/logo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>

namespace tallyport {
namespace {

constexpr double kLobes = 3.0;

// The formula divides by x squared, so the centre returns its limit of 1 directly. From three
// lobes outwards the weight is zero.
double lanczos(double x) {
    if (x == 0.0) return 1.0;
    if (std::abs(x) >= kLobes) return 0.0;
    const double px = M_PI * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The source samples, with their normalised weights, that make up one destination sample.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> taps_for(int source_length, int target_length) {
    const double scale = double(source_length) / target_length;
    const double stretch = std::max(scale, 1.0);  // widen the kernel when shrinking
    const double support = kLobes * stretch;
    std::vector<Taps> all(target_length);
    for (int i = 0; i < target_length; ++i) {
        // Samples are centred at half positions. Shrinking 100 to 50 gives a scale of 2 and a
        // support of 6: sample 0 is centred at 1.0 and reaches from -5 to 7, cut to 0 to 7 at the
        // edge.
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, int(std::floor(centre - support)));
        const int hi = std::min(source_length - 1, int(std::ceil(centre + support)));
        Taps& taps = all[i];
        taps.first = lo;
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            const double w = lanczos((j + 0.5 - centre) / stretch);
            taps.weights.push_back(float(w));
            sum += w;
        }
        // Weights cut off at an edge or taken at discrete points need not add up to 1; dividing by
        // their sum keeps an even area at its brightness.
        if (sum != 0)
            for (float& w : taps.weights) w = float(w / sum);
    }
    return all;
}

// The kernel has negative lobes, so a sum can fall below 0 or rise above 255 and must be clamped
// before the cast.
uchar to_byte(float v) { return uchar(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// The fraction is cut, not rounded: a 301 by 100 image at height 50 gives 150.5, hence 150.
int scaled_width(const QSize& image_size, int target_height) {
    if (image_size.height() <= 0) return 0;
    return int(target_height * (double(image_size.width()) / image_size.height()));
}

QImage lanczos_resize(const QImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return {};
    // Premultiplied, so that transparent pixels lend no colour to their neighbours.
    const QImage src = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int sw = src.width(), sh = src.height();
    const std::vector<Taps> across = taps_for(sw, width), down = taps_for(sh, height);

    // Source height by target width, kept as floats so that nothing is rounded or clamped between
    // the passes.
    std::vector<float> rows(size_t(sh) * width * 4);  // horizontal pass
    for (int y = 0; y < sh; ++y) {
        const uchar* line = src.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const Taps& t = across[x];
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const uchar* p = line + (t.first + int(k)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            std::copy(acc, acc + 4, &rows[(size_t(y) * width + x) * 4]);
        }
    }

    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        uchar* line = out.scanLine(y);
        const Taps& t = down[y];
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = &rows[(size_t(t.first + int(k)) * width + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            const uchar alpha = to_byte(acc[3]);
            // A premultiplied colour may not exceed its alpha, which the filter's overshoot could
            // otherwise cause.
            for (int c = 0; c < 3; ++c) line[x * 4 + c] = std::min(to_byte(acc[c]), alpha);
            line[x * 4 + 3] = alpha;
        }
    }
    return out;
}

QPixmap scaled_logo(const QImage& image, int target_height, double device_pixel_ratio) {
    if (image.isNull() || target_height <= 0) return {};
    const double ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    // With a ratio of 1.5, a logical size of 150 by 50 becomes 225 by 75 device pixels.
    const int height = int(std::lround(target_height * ratio));
    // The logical width cut as the rule says; the device pixels follow from it.
    const int width = int(std::lround(scaled_width(image.size(), target_height) * ratio));
    const QImage scaled = lanczos_resize(image, width, height);
    if (scaled.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(scaled);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QPixmap load_logo(const QString& path, int target_height, double device_pixel_ratio) {
    if (!QFile::exists(path)) return {};
    // A file that exists but cannot be decoded gives a null image, for which scaled_logo returns
    // an empty pixmap.
    const QImage image(path);
    return scaled_logo(image, target_height, device_pixel_ratio);
}

ShrinkingLogo::ShrinkingLogo(QImage artwork, int full_height, int min_height, QWidget* parent)
    : QLabel(parent), artwork_(std::move(artwork)), full_height_(full_height), min_height_(min_height) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    show_at(full_height_);
}

// Taken from the artwork and not from the pixmap on show; otherwise a logo once shrunk would ask
// only for its smaller size.
QSize ShrinkingLogo::sizeHint() const { return {scaled_width(artwork_.size(), full_height_), full_height_}; }

QSize ShrinkingLogo::minimumSizeHint() const {
    return {scaled_width(artwork_.size(), min_height_), min_height_};
}

void ShrinkingLogo::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    show_at(std::clamp(height(), min_height_, full_height_));
}

// Returning early for an unchanged height spares the costly rescaling when a resize changes only
// the width.
void ShrinkingLogo::show_at(int height) {
    if (height == shown_height_) return;
    shown_height_ = height;
    setPixmap(scaled_logo(artwork_, height, devicePixelRatioF()));
}

}  // namespace tallyport
