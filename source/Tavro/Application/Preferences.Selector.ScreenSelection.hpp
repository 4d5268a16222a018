#pragma once

#include "Sturdel/Mutable.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"

#include <memory>
#include <optional>

namespace tavro {

// The last area selection, kept as "Selection.Screen", "Selection.Frame.Local" and
// "Selection.Frame.Global" ("Selection.Aspect" is not its business). A read restores
// an area selection on the screens attached at that moment, the first that works:
// the stored screen when its bounds contain or meet the local rectangle (taken as
// stored, not clipped); the screen of largest overlap with the global rectangle;
// the rectangle's size centred on the nearest screen large enough for it; else nil.
// Only screen and frames are written; a window or configuration is not kept. No
// value and no lock of its own; main thread. Observers hear only writes made through
// it, with the value as written.
class Preferences::Selector::ScreenSelection final : public sturdel::Mutable<std::optional<vistrel::ScreenSelection>> {
public:
    static std::shared_ptr<ScreenSelection> make();

private:
    ScreenSelection();
    static std::optional<vistrel::ScreenSelection> getter();
    static void setter(const std::optional<vistrel::ScreenSelection>& value);
};

}
