#include "Tavro/Application/Preferences.hpp"

#include "Internal/Log/Logger.hpp"

namespace tavro {

namespace {

// Each old key is read with the type it had; a value of another type is left alone.
// `verb` opens the log line: "Migrating" for a moved key, "Removing" for a retired one
// (the retired frame rate of the capture says "Migrating", as it always has).
template<typename Value>
void migrate(const char* verb, const std::string& oldKey, const std::optional<std::string>& newKey)
{
    auto const old = internal::Preferences::preference<Value>(oldKey);
    auto const value = old->get();
    if (!value)
        return;
    internal::Logger::defaultInstance()->logInfo(
        [&] { return std::string(verb) + " " + oldKey + " user preference\u2026"; });
    if (newKey)
        internal::Preferences::preference<Value>(*newKey)->set(value);
    old->set(std::nullopt);
}

}

void Preferences::migrate()
{
    tavro::migrate<std::string>("Migrating", "Export.Size.Aspect", "Export.Size.Mode");
    tavro::migrate<double>("Migrating", "Capture.FrameRate", std::nullopt);
    tavro::migrate<double>("Migrating", "Export.GIF.PlaybackFrameRate", "Export.GIF.FrameRate");
    tavro::migrate<bool>("Migrating", "UI.Tip.Disable.SelectionHotkey", "UI.Tip.Disable.SelectionShortcut");
    tavro::migrate<bool>("Migrating", "UI.Tip.Disable.RecordingHotkey", "UI.Tip.Disable.RecordingShortcut");
    tavro::migrate<bool>("Removing", "Advanced.SkipPrivacyValidation", std::nullopt);
}

}
