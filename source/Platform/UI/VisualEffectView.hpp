#pragma once

#include <QImage>
#include <QWidget>

namespace platform::ui {

// A background of a material. X11 guarantees no compositor, so it paints a flat tint
// of its material under its effective appearance instead of a blur. Main thread only.
class VisualEffectView : public QWidget {
    Q_OBJECT

public:
    enum class Material { titlebar, menu, popover, sidebar, headerView, sheet, windowBackground, hudWindow, underWindowBackground };
    enum class BlendingMode { behindWindow, withinWindow };
    enum class State { followsWindowActiveState, active, inactive };

    explicit VisualEffectView(QWidget* parent = nullptr);

    Material material() const { return m_material; }
    void setMaterial(Material material);
    BlendingMode blendingMode() const { return m_blendingMode; }
    void setBlendingMode(BlendingMode mode) { m_blendingMode = mode; }
    State state() const { return m_state; }
    void setState(State state);
    // Where painted: opaque pixels of the mask (stretched over the view); none paints everywhere.
    QImage maskImage() const { return m_maskImage; }
    void setMaskImage(QImage mask);

    // The tint of `material` under the appearance the view has now.
    QColor tint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material m_material = Material::windowBackground;
    BlendingMode m_blendingMode = BlendingMode::behindWindow;
    State m_state = State::followsWindowActiveState;
    QImage m_maskImage;
};

}
