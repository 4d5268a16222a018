#include "Tavro/UI/View/Setting/View.Setting.Shortcut.hpp"

#include "Harkline/Shortcut/Shortcut.hpp"
#include "Platform/UI/Application.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"

namespace tavro {

ShortcutSetting::ShortcutSetting(QWidget* parent)
    : harkline::ShortcutRecorderButton(parent)
    , platform::ui::Control(this)
{
}

ShortcutSetting::~ShortcutSetting()
{
    if (m_harkline)
        m_harkline->dispose();
}

std::optional<harkline::KeyboardHotkey> ShortcutSetting::value() const
{
    auto held = shortcut();
    return held ? held->hotkey() : std::nullopt;
}

void ShortcutSetting::setValue(std::optional<harkline::KeyboardHotkey> value)
{
    if (auto held = shortcut())
        held->setHotkey(value);
}

void ShortcutSetting::awakeFromNib()
{
    // The recorder clicks only once a recording ended with a new combination.
    connect(this, &QPushButton::clicked, this, [this] { platform::ui::Control::sendAction(platform::ui::Control::action(), target()); });
    if (auto* caption = label())
        m_harkline = followHidden(caption, this);
}

void ShortcutSetting::beep()
{
    platform::ui::Application::shared().beep();
}

}
