#pragma once

#include "Persist/Setting/Setting.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Control.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/TextField.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Lock.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Composite.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Descriptions.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

#include <QCheckBox>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tavro {

// The export size: a mode pop-up (None, Fit, Fill, Scale) beside either a scale field
// or a width and a height field, and an only-HiDPI check box. The scene gives, among
// the control's direct children, a StackView of exactly the pop-up, a NumericSetting and
// a StackView of the width and height TextFields, and a check box; anything else stops
// the program at wiring. Every user change becomes one whole new value, stored in
// `value` and then sent as the action. Width and height take whole numbers from 50 to
// 10000 only; a field left holding text that was not taken gets its last accepted text
// back with the system beep. The two state cells share one lock, never held across a
// view update or a send. Main thread only.
class ResizeSetting : public platform::ui::ControlWidget, public platform::ui::NibAwaking, public CompositeSettingControl<persist::Setting::Resize> {
    Q_OBJECT

public:
    using Resize = persist::Setting::Resize;

    static constexpr int minimumSide = 50;
    static constexpr int maximumSide = 10000;

    explicit ResizeSetting(QWidget* parent = nullptr);

    platform::ui::Outlet<SettingLabel> labelOutlet { this, "label" };

    using SettingControlProtocol<Resize>::bind;

    SettingLabel* label() const override { return labelOutlet.get(); }
    // Shown as the fields' placeholders ("--" without one); never sends the action.
    std::optional<petrin::Size> placeholderSize() const;
    void setPlaceholderSize(std::optional<petrin::Size> size);

    // Finds and wires the views, then shows the value.
    void awakeFromNib() override;

    // The views found at wiring; none before it (or once they are gone).
    PopUpButton* modePopUpButton() const { return m_modePopUpButton.data(); }
    NumericSetting* scaleSetting() const { return m_scaleSetting.data(); }
    platform::ui::StackView* sizeView() const { return m_sizeView.data(); }
    platform::ui::TextField* widthTextField() const { return m_widthTextField.data(); }
    platform::ui::TextField* heightTextField() const { return m_heightTextField.data(); }
    QCheckBox* onlyHiDPICheckbox() const { return m_onlyHiDPICheckbox.data(); }

    // A typed width or height: an optional sign and ASCII digits only, from 50 to 10000.
    static std::optional<int> side(const QString& text);
    // Truncated toward zero in plain digits; empty for a number that is not finite or
    // lies past the 64-bit range.
    static QString integerText(double number);

private:
    void wire();
    void update() override;
    // Keeps the field's last accepted text: the pre-edit text at the start of an
    // editing session, then each accepted text; a session ending on other text gets it
    // back with one beep.
    platform::reactive::DisposablePtr bind(platform::ui::TextField* textField, platform::reactive::Signal<QString, platform::reactive::NoError> values);

    std::shared_ptr<sturdel::Lock> m_lock = sturdel::Lock::make();
    sturdel::Atomic<std::optional<petrin::Size>> m_placeholderSize { std::nullopt, m_lock };

    QPointer<PopUpButton> m_modePopUpButton;
    QPointer<NumericSetting> m_scaleSetting;
    QPointer<platform::ui::StackView> m_sizeView;
    QPointer<platform::ui::TextField> m_widthTextField;
    QPointer<platform::ui::TextField> m_heightTextField;
    QPointer<QCheckBox> m_onlyHiDPICheckbox;
};

}
