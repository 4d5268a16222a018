#include "Platform/UI/VisualEffectView.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QPainter>

namespace platform::ui {

VisualEffectView::VisualEffectView(QWidget* parent)
    : QWidget(parent)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VisualEffectView::setMaterial(Material material)
{
    m_material = material;
    update();
}

void VisualEffectView::setState(State state)
{
    m_state = state;
    update();
}

void VisualEffectView::setMaskImage(QImage mask)
{
    m_maskImage = std::move(mask);
    update();
}

QColor VisualEffectView::tint() const
{
    bool dark = effectiveAppearance(this).isDark();
    // Light and dark greys close to what each material shows over a neutral desktop.
    auto grey = [dark](int light, int darkValue) { return dark ? QColor(darkValue, darkValue, darkValue) : QColor(light, light, light); };
    switch (m_material) {
    case Material::titlebar:
        return grey(0xE8, 0x3A);
    case Material::menu:
        return grey(0xF0, 0x2C);
    case Material::popover:
        return grey(0xF5, 0x35);
    case Material::sidebar:
        return grey(0xE4, 0x28);
    case Material::headerView:
        return grey(0xF2, 0x30);
    case Material::sheet:
        return grey(0xEE, 0x38);
    case Material::windowBackground:
        return grey(0xEC, 0x32);
    case Material::hudWindow:
        return dark ? QColor(0x1C, 0x1C, 0x1C, 235) : QColor(0xF8, 0xF8, 0xF8, 235);
    case Material::underWindowBackground:
        return grey(0xDA, 0x1E);
    }
    return {};
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto color = tint();
    if (m_state == State::inactive)
        color = color.lighter(effectiveAppearance(this).isDark() ? 120 : 103);
    if (m_maskImage.isNull()) {
        painter.fillRect(rect(), color);
        return;
    }
    // The mask's alpha decides where the tint shows.
    QImage tinted = m_maskImage.convertToFormat(QImage::Format_ARGB32_Premultiplied).scaled(size());
    QPainter composer(&tinted);
    composer.setCompositionMode(QPainter::CompositionMode_SourceIn);
    composer.fillRect(tinted.rect(), color);
    composer.end();
    painter.drawImage(0, 0, tinted);
}

}
