#pragma once

#include "Platform/UI/VisualEffectView.hpp"

#include <QImage>
#include <QMargins>

namespace tavro {

// The toolset's translucent panel: the dark vibrant material behind the window,
// painted only inside a rectangle with rounded corners. Main thread only.
class ScreenSelectorToolsetView : public platform::ui::VisualEffectView {
    Q_OBJECT

public:
    // A stretchable mask: its corners stay as they are and the middle rows and
    // columns stretch.
    struct MaskGeometry {
        QImage image;
        QMargins capInsets;
    };

    explicit ScreenSelectorToolsetView(QWidget* parent = nullptr);

    // A (2r + 1)-pixel square, opaque inside a circle of radius r, with caps of r.
    static MaskGeometry maskGeometry(double radius);
    // The mask stretched over `size`, its caps unstretched.
    static QImage stretched(const MaskGeometry& geometry, QSize size);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    // How often the mask was built, for checks that nothing is built twice.
    int maskBuilds() const { return m_maskBuilds; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    double m_cornerRadius = 10;
    int m_maskBuilds = 0;
};

}
