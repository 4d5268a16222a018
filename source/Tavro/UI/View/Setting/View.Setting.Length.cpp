#include "Tavro/UI/View/Setting/View.Setting.Length.hpp"

#include "Platform/UI/Appearance.hpp"

#include <QEvent>
#include <QPalette>

namespace tavro {

LengthTextField::LengthTextField(QWidget* parent)
    : platform::ui::TextField(parent)
{
    setControlSize(ControlSize::regular);
}

void LengthTextField::setEnabled(bool enabled)
{
    platform::ui::TextField::setEnabled(enabled);
    colourLabel();
}

void LengthTextField::changeEvent(QEvent* event)
{
    platform::ui::TextField::changeEvent(event);
    // A write through QWidget's own setter reaches us only as a change.
    if (event->type() == QEvent::EnabledChange)
        colourLabel();
}

void LengthTextField::colourLabel()
{
    auto* caption = label.get();
    if (!caption)
        return;
    auto role = isEnabled() ? platform::ui::SystemColor::secondaryLabel : platform::ui::SystemColor::tertiaryLabel;
    auto colors = caption->palette();
    colors.setColor(QPalette::WindowText, platform::ui::systemColor(role, platform::ui::effectiveAppearance(caption)));
    caption->setPalette(colors);
}

void LengthTextField::setControlSize(ControlSize size)
{
    m_controlSize = size;
    auto plain = QRect(0, 0, 100, 20);
    int shift = LengthTextFieldCell::drawingRect(plain, size).left() - plain.left();
    setTextMargins(shift, 0, 0, 0);
}

QRect LengthTextFieldCell::drawingRect(QRect bounds, ControlSize size)
{
    switch (size) {
    case ControlSize::regular:
        return bounds.translated(-5, 0);
    case ControlSize::small:
        return bounds.translated(-4, 0);
    case ControlSize::mini:
    case ControlSize::large:
        return bounds;
    }
    return bounds;
}

}
