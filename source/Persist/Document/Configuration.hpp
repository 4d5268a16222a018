#pragma once

#include "Media/Configuration.hpp"
#include "Persist/Setting/Setting.hpp"
#include "Platform/Foundation/KeyedCoding.hpp"

#include <optional>
#include <string_view>

namespace persist::document {

// The format version both document files are written with.
inline constexpr std::string_view documentVersion = "1.0.2";

// A document's own settings beside its composition: how its editor last showed the
// timeline, and the export settings chosen for this one document. Compared field by
// field; a present part with nothing set differs from an absent one.
struct Configuration {
    struct View {
        // The timeline's zoom: the length one second of the composition takes on it.
        std::optional<double> secondLength {};
        // The timeline's current time, in seconds.
        std::optional<double> seekOffset {};

        friend bool operator==(const View&, const View&) = default;
        void encode(platform::foundation::Encoder& encoder) const;
        static View decode(platform::foundation::Decoder& decoder);
    };

    struct Export {
        std::optional<Setting::Resize> size {};
        std::optional<media::Configuration::GIF> gif {};

        friend bool operator==(const Export&, const Export&) = default;
        void encode(platform::foundation::Encoder& encoder) const;
        static Export decode(platform::foundation::Decoder& decoder);
    };

    std::optional<View> view {};
    std::optional<Export> exportSettings {};

    friend bool operator==(const Configuration&, const Configuration&) = default;
};

// "Configuration.plist": "version" ("1.0.2", written, never read here), then "view"
// and "export", each required and "$null" when absent.
struct ConfigurationModel {
    std::optional<Configuration::View> view {};
    std::optional<Configuration::Export> exportSettings {};

    ConfigurationModel() = default;
    ConfigurationModel(std::optional<Configuration::View> view, std::optional<Configuration::Export> exportSettings)
        : view(std::move(view)), exportSettings(std::move(exportSettings)) { }
    explicit ConfigurationModel(const Configuration& configuration)
        : view(configuration.view), exportSettings(configuration.exportSettings) { }

    Configuration configuration() const { return Configuration { view, exportSettings }; }

    // Values no timeline time or export can have, brought into range as the file is
    // read (so they never reach an editor or an export): a time or resize measure that
    // is no finite number above 0 (a time: at least 0) goes; a repeat count below -1 repeats for ever, above 65535 is 65535; a
    // colour count outside 4…256 and a Bayer scale outside 0…5 go to the nearest end;
    // a pause that is no number is 0, outside 0…655.35 s the nearest end; a speed
    // that is no positive finite number is 1, else within 0.1…10; a resize side is at
    // most 16384. Each change is one part of a single warning line.
    ConfigurationModel inRange() const;

    friend bool operator==(const ConfigurationModel&, const ConfigurationModel&) = default;
    void encode(platform::foundation::Encoder& encoder) const;
    static ConfigurationModel decode(platform::foundation::Decoder& decoder);
};

}
