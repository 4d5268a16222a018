#pragma once

#include "Media/Configuration.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Control.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Composite.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Descriptions.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

#include <QPointer>
#include <QRadioButton>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavro {

// The GIF palette: a colour-count field and two radio buttons, one global palette or a
// local one per frame, each with an explanatory text shown only for its mode. The scene
// gives, among the control's direct children, a StackView of exactly two views, the
// first a NumericSetting, and connects both radio outlets. The control sets both radio
// states itself (their auto-exclusivity goes off at wiring), so an absent value shows
// both off. Every user change becomes one whole new value, stored in `value` and then
// sent as the action. The control binds its two captions itself (`label()` is none).
// The value's cell has its own lock, never held across a view update or a send. Main
// thread only.
class PaletteSetting : public platform::ui::ControlWidget, public platform::ui::NibAwaking,
                       public CompositeSettingControl<media::Configuration::Palette> {
    Q_OBJECT

public:
    using Palette = media::Configuration::Palette;

    explicit PaletteSetting(QWidget* parent = nullptr);

    platform::ui::Outlet<SettingLabel> colorCountLabel { this, "colorCountLabel" };
    platform::ui::Outlet<SettingLabel> modeLabel { this, "modeLabel" };
    platform::ui::Outlet<QWidget> modeGlobalInstruction { this, "modeGlobalInstruction" };
    platform::ui::Outlet<QWidget> modeLocalInstruction { this, "modeLocalInstruction" };
    // Required: wiring stops without them.
    platform::ui::Outlet<QRadioButton> modeGlobalButton { this, "modeGlobalButton" };
    platform::ui::Outlet<QRadioButton> modeLocalButton { this, "modeLocalButton" };

    SettingLabel* label() const override { return nullptr; }

    // Each connected caption (the colour count's first) resets the bound value (to its
    // default, or to none) on a double click, without telling a default; then the
    // common binding.
    using SettingControlProtocol<Palette>::bind;
    std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::MutableDefaulting<Palette>> bound) override
    {
        return bindCaptioned({ colorCountLabel.get(), modeLabel.get() }, std::move(bound));
    }
    std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::Mutable<std::optional<Palette>>> bound) override
    {
        return bindCaptioned({ colorCountLabel.get(), modeLabel.get() }, std::move(bound));
    }

    // Finds and wires the field and the radio buttons, then shows the value.
    void awakeFromNib() override;

    NumericSetting* colorCountSetting() const { return m_colorCountSetting.data(); }

    // "<PaletteSetting: 0x…>", the start of every structure fault's message.
    QString description() const;

private:
    void wire();
    void update() override;

    QPointer<NumericSetting> m_colorCountSetting;
};

}
