#pragma once

#include "Media/Configuration.hpp"
#include "Persist/Document/Configuration.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Studio/Studio/Size.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Mutable.hpp"

#include <memory>
#include <optional>

namespace studio {
class Composition;
}

namespace tavro {

// The export settings of one document while its settings popover is open: seven values
// of their own, made from what the document stores and falling back on the export
// preferences' declared defaults (never the user's current preferences, which only
// `restore()` copies in). The model never touches the document or saves anything; its
// owner reads it back when the popover closes. Main thread only.
class DocumentPreferenceViewModel {
public:
    template<class Value>
    using Defaulting = std::shared_ptr<sturdel::MutableDefaulting<Value>>;
    template<class Value>
    using Plain = std::shared_ptr<sturdel::Mutable<std::optional<Value>>>;

    // What the document's media is: its length in seconds after time scaling, its
    // frame rate, the first track's time scale and its size.
    struct SourceInfo {
        double duration = 0;
        double frameRate = 0;
        double timeScale = 1;
        studio::Size size;

        static SourceInfo make(double duration, double frameRate, double timeScale, studio::Size size);
        // The composition as it stands: duration, frame rate, the first track's time
        // scale (1 without tracks) and size.
        static SourceInfo make(const studio::Composition& composition);

        friend bool operator==(const SourceInfo&, const SourceInfo&) = default;
    };

    // Each absent argument leaves its values to their defaults; the dither is always a
    // value, with both members none when no GIF settings are stored.
    static std::shared_ptr<DocumentPreferenceViewModel> make(std::optional<SourceInfo> sourceInfo, std::optional<double> frameRate,
        std::optional<double> speedMultiplier, std::optional<persist::document::Configuration::Export> configuration);

    const std::optional<SourceInfo> sourceInfo;
    const Defaulting<double> frameRate;
    const Defaulting<double> speedMultiplier;
    // +∞ repeats forever.
    const Defaulting<double> repeatCount;
    const Defaulting<double> repeatPause;
    const Plain<persist::Setting::Resize> resize;
    const Defaulting<media::Configuration::Palette> palette;
    const Plain<persist::Setting::Dither> dither;

    // Writes the current export preferences into the seven values, one after the other:
    // the defaulting ones then hold them explicitly, and a later change of the
    // preferences leaves the model as it is.
    void restore();

private:
    DocumentPreferenceViewModel(std::optional<SourceInfo> sourceInfo, std::optional<double> frameRate, std::optional<double> speedMultiplier,
        std::optional<persist::Setting::Resize> size, const std::optional<media::Configuration::GIF>& gif);
};

}
