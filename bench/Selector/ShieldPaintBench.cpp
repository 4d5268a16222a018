// The shield's paint, which runs every 0.05 s on every screen while the frame
// crawls: a 3840×2160 view with a 1920×1080 selection in its middle, rendered into
// an image, beside a QPainter fill of the same image in the same run (alternating).
// Offscreen Qt, raster paint engine.
// Target: ≤ 3× the fill.

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Tavro/UI/View/Selector/View.Selector.Shield.hpp"

#include "Platform/Display/Screen.hpp"
#include "Support/Measure.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "shield-paint-bench";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    platform::display::ScreenSource::setCurrent(platform::display::FakeScreenSource::make(
        {{"main", platform::graphics::Rect::make(0, 0, 3840, 2160), 1.0, 60.0, true}}));
    std::printf("3840×2160 view, 1920×1080 selection; load average before: %s\n\n", bench::loadAverage().c_str());

    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 3840, 2160);
    auto* view = new tavro::ScreenSelectorShieldView(&window);
    view->setGeometry(0, 0, 3840, 2160);
    window.show();
    view->setSelection(vistrel::ScreenSelection::withGlobal(petrin::Rect::make(960, 540, 1920, 1080), vistrel::Screen::main()));

    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    QImage reference(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    std::printf("%-12s %14s %14s %8s  %s\n", "state", "paint µs", "fill µs", "ratio", "≤ 3×");
    for (bool adjustable : {true, false}) {
        view->setAdjustable(adjustable);
        auto r = bench::sideBySide(
            40,
            [&] {
                image.fill(Qt::transparent);
                view->render(&image);
            },
            [&] {
                reference.fill(Qt::transparent);
                QPainter painter(&reference);
                painter.fillRect(reference.rect(), QColor::fromRgbF(0, 0, 0, 0.25));
            });
        const double ratio = r.measuredMicroseconds / r.referenceMicroseconds;
        std::printf("%-12s %14.0f %14.0f %7.2f×  %s\n", adjustable ? "adjustable" : "locked", r.measuredMicroseconds,
            r.referenceMicroseconds, ratio, ratio <= 3 ? "met" : "NOT met");
    }
    std::printf("\n(no snapshot case: the dimmed snapshot for screens without a compositing manager is not built yet)\n");
    std::printf("Load average after: %s\n", bench::loadAverage().c_str());
    platform::display::ScreenSource::setCurrent(nullptr);
    return 0;
}
