#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Internal/Preference.hpp"
#include "Media/Dither.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Vistrel/Screen/Screen.Selection.Aspect.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::display {
class Screen;
}

namespace tavro {

// Every setting of the application: its key, type, default and stored form, in
// seven groups. Each group is made once, on first use from any thread (concurrent
// first callers wait), and lives for the process; making it touches no setting.
// Every read goes to the user defaults at that moment (`internal::Preferences`).
struct Preferences {
    template<typename Value>
    using Plain = std::shared_ptr<internal::Preference<Value>>;
    template<typename Value>
    using Defaulting = std::shared_ptr<sturdel::MutableDefaulting<Value>>;

    struct General {
        // The login-item preference behind `launchOnStartup`.
        class LaunchOnStartup;

        Plain<platform::foundation::PropertyList::Data> outputDirectoryBookmark;
        Plain<std::string> outputDirectoryPath;
        // Reads and writes the desktop's autostart entry; the key only mirrors it.
        Defaulting<bool> launchOnStartup;
        Defaulting<bool> shareCrashAndUsageData;
        Defaulting<bool> showWatermark;
    };

    struct Capture {
        Defaulting<double> countdown;
        Defaulting<bool> cursor;
        Defaulting<bool> mouseInteractions;
        Defaulting<bool> keyboardInteractions;
        Defaulting<bool> windowShadow;
        Defaulting<bool> desktopBackground;
        Defaulting<double> duration;
    };

    struct Export {
        Plain<bool> sizeOnlyHiDPI;
        Plain<double> sizeScale;
        Plain<double> sizeWidth;
        Plain<double> sizeHeight;
        Defaulting<std::int64_t> paletteColorCount;
        Defaulting<bool> paletteIsGlobal;
        Plain<media::Dither> ditherAlgorithm;
        Defaulting<std::int64_t> ditherBayerScale;
        Defaulting<double> frameRate;
        Defaulting<double> speedMultiplier;
        Defaulting<double> repeatCount;
        Defaulting<double> repeatPause;
    };

    struct Hotkey {
        Plain<harkline::KeyboardHotkey> toggleAreaSelection;
        Plain<harkline::KeyboardHotkey> toggleWindowSelection;
        Plain<harkline::KeyboardHotkey> stopRecording;
    };

    struct Selector {
        Plain<vistrel::ScreenSelectionAspect> aspect;
        Plain<petrin::Rect> frameLocal;
        Plain<petrin::Rect> frameGlobal;
        Plain<std::shared_ptr<platform::display::Screen>> screen;
    };

    struct UI {
        Defaulting<bool> disableCopyToPasteboardTip;
        Defaulting<bool> disableSelectionShortcutTip;
        Defaulting<bool> disableRecordingShortcutTip;
        Defaulting<bool> didWelcome;
        Plain<std::string> lastPreferenceTab;
    };

    struct Update {
        Defaulting<bool> includePreReleases;
    };

    static const General& general();
    static const Capture& capture();
    static const Export& exportGroup();
    static const Hotkey& hotkey();
    static const Selector& selector();
    static const UI& ui();
    static const Update& update();

    // The default hotkeys, as stored integers (key | modifier << 16).
    static constexpr std::int64_t areaSelectionHotkey = 22 | 768 << 16;
    static constexpr std::int64_t windowSelectionHotkey = 26 | 768 << 16;
    static constexpr std::int64_t stopRecordingHotkey = 53 | 256 << 16;

    // Moves the settings of earlier versions to their current keys and removes the
    // retired ones, one info line each. Run at every launch; a second run does nothing.
    static void migrate();
};

}
