#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Internal/Preference.hpp"
#include "Media/Configuration.hpp"
#include "Media/Dither.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Vistrel/Screen/Screen.Selection.Aspect.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::display {
class Screen;
}

namespace platform::ui {
class Window;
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
        // The output folder as a path, over `outputDirectoryPath`.
        class OutputDirectoryURL;

        Plain<platform::foundation::PropertyList::Data> outputDirectoryBookmark;
        Plain<std::string> outputDirectoryPath;
        // Reads and writes the desktop's autostart entry; the key only mirrors it.
        Defaulting<bool> launchOnStartup;
        Defaulting<bool> shareCrashAndUsageData;
        Defaulting<bool> showWatermark;
        // The folder every export lands in; nil when none is chosen. Not checked here.
        std::shared_ptr<OutputDirectoryURL> outputDirectoryURL;

        // The stored output folder after the checks `validate` asks for (it is a
        // directory, it is writable), one log line for each outcome; nil when there is
        // none or it is not usable. `access` asks for the right to use it, which plain
        // paths always have.
        std::optional<std::filesystem::path> outputDirectory(bool access, bool validate) const;
        // The same with `validate` = `access`; when no folder is usable and `select` is
        // true, the output-folder dialog runs modally over `window` (none: on its own),
        // and only its OK leads to a second look-up. Main thread when selecting.
        std::optional<std::filesystem::path> outputDirectory(bool access, bool select, const std::shared_ptr<platform::ui::Window>& window) const;
        std::optional<std::filesystem::path> outputDirectory(bool access, const std::shared_ptr<platform::ui::Window>& window) const
        {
            return outputDirectory(access, true, window);
        }
        // Whether a usable output folder exists; if not, the application comes forward
        // with the output-folder dialog open (not modal) and the answer is false at once.
        // Main thread.
        bool canOutput(bool request) const;
        // Where a file the application wrote into the output folder may be used (shown,
        // renamed, removed): the path itself; nil for nil.
        std::optional<std::filesystem::path> accessibleURL(const std::optional<std::filesystem::path>& path) const;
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
        // The composites over several keys each, made once with the group.
        class Size;
        class Palette;
        class Dither;

        Plain<persist::Setting::Resize::Mode> sizeMode;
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
        // The five size keys as one value; nil when none is stored.
        std::shared_ptr<Size> size;
        // The colour count and palette mode; clearing it stores 192 colours, global.
        Defaulting<media::Configuration::Palette> palette;
        // The algorithm and Bayer scale; never reads nil.
        std::shared_ptr<Dither> dither;
    };

    struct Hotkey {
        Plain<harkline::KeyboardHotkey> toggleAreaSelection;
        Plain<harkline::KeyboardHotkey> toggleWindowSelection;
        Plain<harkline::KeyboardHotkey> stopRecording;
    };

    struct Selector {
        // The last area selection, restored on the screens attached at reading.
        class ScreenSelection;

        Plain<vistrel::ScreenSelectionAspect> aspect;
        Plain<petrin::Rect> frameLocal;
        Plain<petrin::Rect> frameGlobal;
        Plain<std::shared_ptr<platform::display::Screen>> screen;
        std::shared_ptr<ScreenSelection> selection;
    };

    struct UI {
        Defaulting<bool> disableCopyToPasteboardTip;
        Defaulting<bool> disableSelectionShortcutTip;
        Defaulting<bool> disableRecordingShortcutTip;
        Defaulting<bool> didWelcome;
        Plain<std::string> lastPreferenceTab;
        // The folder the import chooser showed when files were last chosen in it.
        Plain<std::string> lastImportFolder;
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
