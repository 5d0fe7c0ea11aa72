#pragma once

#include <QRect>

namespace qlm {

// Positions and sizes are laid out in twips; 15 twips make one device-independent pixel at
// 96 DPI, and Qt's high-DPI scaling takes it from there.
constexpr int twips(int t) {
    return (t + 7) / 15;
}

inline QRect twips_rect(int left, int top, int width, int height) {
    return {twips(left), twips(top), twips(width), twips(height)};
}

}  // namespace qlm
