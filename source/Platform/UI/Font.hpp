#pragma once

#include <QFont>

namespace platform::ui {

// The fonts controls use, derived from the application font so a desktop's larger
// text scales every view alike. Main thread (the application font lives there).
struct Font {
    // The application font's size in points.
    static double systemFontSize();
    // The size of small controls' text: 11 / 13 of the system size, the ratio of the
    // platforms whose layouts our views keep.
    static double smallSystemFontSize();
    // The application font at `size` points.
    static QFont labelFont(double size);
};

}
