#pragma once

#include "Harkline/Shortcut/ShortcutRecorderButton.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Control.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Tavro/UI/View/Setting/View.Setting.hpp"

namespace tavro {

// The shortcut setting: the recorder's shortcut's hotkey as the value (none without a
// shortcut, whose writes are then ignored); the click the recorder sends after a
// recording is the edit. Keys are titled "Esc" for Escape, else by the special keys'
// glyphs, else by the ASCII layout's upper-cased name. Main thread only.
class ShortcutSetting : public harkline::ShortcutRecorderButton, public platform::ui::Control, public platform::ui::NibAwaking,
                        public SettingControlProtocol<harkline::KeyboardHotkey> {
    Q_OBJECT

public:
    explicit ShortcutSetting(QWidget* parent = nullptr);
    ~ShortcutSetting() override;

    platform::ui::Outlet<SettingLabel> labelOutlet { this, "label" };

    SettingLabel* label() const override { return labelOutlet.get(); }
    std::optional<harkline::KeyboardHotkey> value() const override;
    void setValue(std::optional<harkline::KeyboardHotkey> value) override;

    void awakeFromNib() override;

protected:
    // Through the application, as every setting control beeps.
    void beep() override;

private:
    platform::reactive::DisposablePtr m_harkline;
};

}
