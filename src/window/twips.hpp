#pragma once

#include <QRect>

namespace qlm {

// Positions and sizes are laid out in twips; 15 twips make one device-independent pixel at
// 96 DPI, and Qt's high-DPI scaling takes it from there.
// Rounded to the nearest pixel, as the original toolkit places controls: 255 twips (17 px)
// and 248 twips (16.5 px, rounded up) keep neighbouring controls from overlapping or gapping.
constexpr int twips(int t) {
    return (t + 7) / 15;
}

inline QRect twips_rect(int left, int top, int width, int height) {
    return {twips(left), twips(top), twips(width), twips(height)};
}

}  // namespace qlm
