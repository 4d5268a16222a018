#pragma once

#include <QColor>

namespace studio {

// The palette of the timeline and editor views; each colour is made once, on first use.
// Main thread only (the platform colours read the application's look).
struct Color {
    Color() = delete;

    static const QColor& darkGrey();
    static const QColor& grey();
    static const QColor& lightGrey();
    static const QColor& brightYellow();
    static const QColor& deepYellow();
    static const QColor& brightRed();
    static const QColor& deepRed();
    static const QColor& blue();

    // Each colour component times (1 − level), the alpha kept: `color` moved toward black.
    static QColor shadow(const QColor& color, double level);
    // `color` with its alpha replaced.
    static QColor withAlpha(const QColor& color, double alpha);
};

}
