#pragma once

#include "Persist/Setting/Setting.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Control.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Composite.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Descriptions.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tavro {

// The GIF dither: an algorithm pop-up (None, Bayer, Floyd-Steinberg, Sierra Lite,
// Two-Row Sierra) and a Bayer-scale field shown only for Bayer. The scene gives, among
// the control's direct children, a StackView of exactly the PopUpButton and then the
// NumericSetting. An absent value and a value without algorithm both show "None"; the
// user's "None" makes the latter, only the bound value or a label's reset the former.
// Every user change becomes one whole new value, stored in `value` and then sent as the
// action. The control binds its two captions itself (`label()` is none). The value's
// cell has its own lock, never held across a view update or a send. Main thread only.
class DitherSetting : public platform::ui::ControlWidget, public platform::ui::NibAwaking, public CompositeSettingControl<persist::Setting::Dither> {
    Q_OBJECT

public:
    using Dither = persist::Setting::Dither;

    // What the field shows without a Bayer scale.
    static constexpr std::int64_t defaultBayerScale = 3;

    explicit DitherSetting(QWidget* parent = nullptr);

    platform::ui::Outlet<SettingLabel> algorithmLabel { this, "algorithmLabel" };
    platform::ui::Outlet<SettingLabel> bayerScaleLabel { this, "bayerScaleLabel" };

    SettingLabel* label() const override { return nullptr; }

    // Each connected caption (the algorithm's first) resets the bound value (to none, or
    // to its default) on a double click, without telling a default; then the common binding.
    using SettingControlProtocol<Dither>::bind;
    std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::MutableDefaulting<Dither>> bound) override
    {
        return bindCaptioned({ algorithmLabel.get(), bayerScaleLabel.get() }, std::move(bound));
    }
    std::shared_ptr<sturdel::Disposable> bind(std::shared_ptr<sturdel::Mutable<std::optional<Dither>>> bound) override
    {
        return bindCaptioned({ algorithmLabel.get(), bayerScaleLabel.get() }, std::move(bound));
    }

    // Finds and wires the pop-up and the field, then shows the value.
    void awakeFromNib() override;

    PopUpButton* algorithmPopUpButton() const { return m_algorithmPopUpButton.data(); }
    NumericSetting* bayerScaleSetting() const { return m_bayerScaleSetting.data(); }

    // "<DitherSetting: 0x…>", the start of every structure fault's message.
    QString description() const;

private:
    void wire();
    void update() override;

    QPointer<PopUpButton> m_algorithmPopUpButton;
    QPointer<NumericSetting> m_bayerScaleSetting;
};

}
