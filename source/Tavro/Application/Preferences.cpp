#include "Tavro/Application/Preferences.hpp"

#include "Tavro/Application/Preferences.Coder.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.General.LaunchOnStartup.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.Selector.ScreenSelection.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"

#include <limits>

namespace tavro {

using internal::Preference;
using platform::foundation::PropertyList;

namespace {

template<typename Value>
std::shared_ptr<sturdel::MutableDefaulting<Value>> defaulting(std::string key, Value defaultValue)
{
    return internal::Preferences::defaultingPreference<Value>(std::move(key), nullptr, std::move(defaultValue));
}

template<typename Value>
std::shared_ptr<Preference<Value>> plain(std::string key)
{
    return internal::Preferences::preference<Value>(std::move(key));
}

template<typename Coder, typename Value>
std::shared_ptr<Preference<Value>> coded(std::string key, internal::StoredValue initial = std::nullopt)
{
    return internal::Preferences::preference<Value>(std::move(key), std::make_shared<const Coder>(), std::move(initial));
}

// The capture switches default to what the screen captor draws unless told otherwise.
bool capturedByDefault(vistrel::ScreenCaptorCapture option)
{
    return vistrel::ScreenCaptorCapture::defaultCapture().contains(option);
}

constexpr double infinity = std::numeric_limits<double>::infinity();

}

const Preferences::General& Preferences::general()
{
    static General const group {
        plain<PropertyList::Data>("General.OutputDirectory.Bookmark"),
        plain<std::string>("General.OutputDirectory.Path"),
        sturdel::MutableDefaulting<bool>::make(General::LaunchOnStartup::make("General.LaunchOnStartup"), false),
        defaulting<bool>("General.ShareCrashAndUsageData", true),
        defaulting<bool>("General.ShowWatermark", false),
        General::OutputDirectoryURL::make(),
    };
    return group;
}

const Preferences::Capture& Preferences::capture()
{
    using Option = vistrel::ScreenCaptorCapture;
    static Capture const group {
        defaulting<double>("Capture.Countdown", 0.0),
        defaulting<bool>("Capture.Cursor", capturedByDefault(Option::cursor())),
        defaulting<bool>("Capture.Interaction.Mouse", capturedByDefault(Option::mouseInteractions())),
        defaulting<bool>("Capture.Interaction.Keyboard", capturedByDefault(Option::keyboardInteractions())),
        defaulting<bool>("Capture.WindowShadow", capturedByDefault(Option::windowShadow())),
        defaulting<bool>("Capture.DesktopBackground", capturedByDefault(Option::desktopBackground())),
        defaulting<double>("Capture.Duration", infinity),
    };
    return group;
}

const Preferences::Export& Preferences::exportGroup()
{
    static Export const group {
        coded<SizeModeCoder, persist::Setting::Resize::Mode>("Export.Size.Mode"),
        plain<bool>("Export.Size.Scale.OnlyHiDPI"),
        plain<double>("Export.Size.Scale"),
        plain<double>("Export.Size.Width"),
        plain<double>("Export.Size.Height"),
        defaulting<std::int64_t>("Export.GIF.ColorCount", 192),
        defaulting<bool>("Export.GIF.Palette.Global", true),
        coded<DitherCoder, media::Dither>("Export.GIF.Dither", PropertyList(std::string(media::rawValue(media::Dither::bayer)))),
        defaulting<std::int64_t>("Export.GIF.BayerScale", 3),
        defaulting<double>("Export.GIF.FrameRate", 17.5),
        defaulting<double>("Export.GIF.SpeedMultiplier", 1.0),
        defaulting<double>("Export.GIF.RepeatCount", infinity),
        defaulting<double>("Export.GIF.RepeatPause", 1.0),
        Export::Size::make(),
        sturdel::MutableDefaulting<media::Configuration::Palette>::make(
            Export::Palette::make(), media::Configuration::Palette::defaultInstance()),
        Export::Dither::make(),
    };
    return group;
}

const Preferences::Hotkey& Preferences::hotkey()
{
    using Hotkey = harkline::KeyboardHotkey;
    static Preferences::Hotkey const group {
        coded<HotkeyCoder, Hotkey>("Hotkey.ToggleSelection.Area", PropertyList(areaSelectionHotkey)),
        coded<HotkeyCoder, Hotkey>("Hotkey.ToggleSelection.Window", PropertyList(windowSelectionHotkey)),
        coded<HotkeyCoder, Hotkey>("Hotkey.StopRecording", PropertyList(stopRecordingHotkey)),
    };
    return group;
}

const Preferences::Selector& Preferences::selector()
{
    static Selector const group {
        coded<ScreenSelectionAspectCoder, vistrel::ScreenSelectionAspect>("Selection.Aspect"),
        coded<CGRectCoder, petrin::Rect>("Selection.Frame.Local"),
        coded<CGRectCoder, petrin::Rect>("Selection.Frame.Global"),
        coded<NSScreenCoder, std::shared_ptr<platform::display::Screen>>("Selection.Screen"),
        Selector::ScreenSelection::make(),
    };
    return group;
}

const Preferences::UI& Preferences::ui()
{
    static UI const group {
        defaulting<bool>("UI.Tip.Disable.CopyToPasteboard", false),
        defaulting<bool>("UI.Tip.Disable.SelectionShortcut", false),
        defaulting<bool>("UI.Tip.Disable.RecordingShortcut", false),
        defaulting<bool>("UI.DidWelcome", false),
        plain<std::string>("UI.Preference.LastTab"),
        plain<std::string>("UI.Import.LastFolder"),
    };
    return group;
}

const Preferences::Update& Preferences::update()
{
    static Update const group {
        defaulting<bool>("Update.IncludePreReleases", false),
    };
    return group;
}

}
