#pragma once

#include "Tavro/UI/Component/Component.hpp"

#include "Platform/UI/Accessibility.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Responder.hpp"

namespace tavro {

// The base of the selector toolset's small controls. Each owns one inner platform
// control made in `initialize()` (never in a constructor), passes a few properties
// through to it and sends the inner control's click as its own action. Every item
// is an accessibility element of its own. Main thread only.
class ScreenSelectorToolsetItemView : public Component, public platform::ui::AccessibilityElement {
    Q_OBJECT

public:
    explicit ScreenSelectorToolsetItemView(QWidget* parent = nullptr);

    QString accessibilityRole() const override { return QStringLiteral("AXGroup"); }

protected:
    // A borderless button filling the item, never focused, in the small label font,
    // sending "handleButtonAction:" to `target` (the item itself).
    platform::ui::Button* makeInnerButton(platform::ui::Responder& target, platform::ui::ImagePosition position);
};

}
