#include "Persist/Document/Configuration.hpp"

#include "Persist/Document/NullMarker.hpp"

#include "Internal/Log/Logger.hpp"
#include "Sturdel/Description.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace persist::document {

using platform::foundation::Decoder;
using platform::foundation::Encoder;

void Configuration::View::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encodeIfPresent("secondLength", secondLength);
    keyed.encodeIfPresent("seekOffset", seekOffset);
}

Configuration::View Configuration::View::decode(Decoder& decoder)
{
    auto& keyed = decoder.keyed();
    return View { keyed.decodeIfPresent<double>("secondLength"), keyed.decodeIfPresent<double>("seekOffset") };
}

void Configuration::Export::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encodeIfPresent("size", size);
    keyed.encodeIfPresent("gif", gif);
}

Configuration::Export Configuration::Export::decode(Decoder& decoder)
{
    auto& keyed = decoder.keyed();
    Export result;
    result.size = keyed.decodeIfPresent<Setting::Resize>("size");
    result.gif = keyed.decodeIfPresent<media::Configuration::GIF>("gif");
    return result;
}

void ConfigurationModel::encode(Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("version", std::string(documentVersion));
    encodeOrNil(keyed, "view", view);
    encodeOrNil(keyed, "export", exportSettings);
}

ConfigurationModel ConfigurationModel::decode(Decoder& decoder)
{
    auto& keyed = decoder.keyed();
    ConfigurationModel model;
    model.view = decodeOrNil<Configuration::View>(keyed, "view");
    model.exportSettings = decodeOrNil<Configuration::Export>(keyed, "export");
    return model.inRange();
}

namespace {

// The changes made to one file, for its one warning line.
class RangeFix {
public:
    template<typename Value>
    void note(const char* name, const Value& from, const std::optional<Value>& to)
    {
        m_changes.push_back(std::string(name) + " " + sturdel::describe(from) + " \u2192 " + (to ? sturdel::describe(*to) : std::string("none")));
    }

    // A number that must be finite and above (or, `zeroAllowed`, at least) 0: else none.
    void positive(const char* name, std::optional<double>& value, bool zeroAllowed)
    {
        if (!value || (std::isfinite(*value) && (*value > 0 || (zeroAllowed && *value == 0))))
            return;
        note(name, *value, std::optional<double>());
        value.reset();
    }

    template<typename Value>
    void clamp(const char* name, Value& value, Value low, Value high, std::optional<Value> instead = std::nullopt)
    {
        Value fixed = value;
        if constexpr (std::is_floating_point_v<Value>) {
            if (std::isnan(value)) {
                fixed = instead.value_or(low);
                note(name, value, std::optional<Value>(fixed));
                value = fixed;
                return;
            }
        }
        fixed = std::clamp(value, low, high);
        if (fixed == value)
            return;
        note(name, value, std::optional<Value>(fixed));
        value = fixed;
    }

    void report() const
    {
        if (m_changes.empty())
            return;
        std::string line = "Brought the document configuration's values into range:";
        for (std::size_t index = 0; index < m_changes.size(); ++index)
            line += (index ? ", " : " ") + m_changes[index];
        internal::Logger::defaultInstance()->logWarning([&] { return line + "."; });
    }

private:
    std::vector<std::string> m_changes;
};

}

ConfigurationModel ConfigurationModel::inRange() const
{
    ConfigurationModel model = *this;
    RangeFix fix;
    // The timeline's zoom stays as stored: the editor brings it into its own range as
    // it opens.
    if (model.view)
        fix.positive("timeline time", model.view->seekOffset, true);
    if (model.exportSettings && model.exportSettings->size) {
        auto& size = *model.exportSettings->size;
        // The largest side a frame may have.
        constexpr double longestSide = 16384;
        fix.positive("resize scale", size.scale, false);
        fix.positive("resize width", size.width, false);
        fix.positive("resize height", size.height, false);
        if (size.width)
            fix.clamp("resize width", *size.width, 0.0, longestSide);
        if (size.height)
            fix.clamp("resize height", *size.height, 0.0, longestSide);
    }
    if (model.exportSettings && model.exportSettings->gif) {
        auto& gif = *model.exportSettings->gif;
        if (!std::isfinite(gif.speedMultiplier) || gif.speedMultiplier <= 0) {
            fix.note("GIF speed", gif.speedMultiplier, std::optional<double>(1.0));
            gif.speedMultiplier = 1.0;
        }
        fix.clamp("GIF speed", gif.speedMultiplier, 0.1, 10.0);
        // -1 repeats for ever; a GIF counts its repeats in 16 bits.
        fix.clamp<std::int64_t>("GIF repeat count", gif.repeatCount, -1, 65535);
        // A GIF delay is at most 65535 cs.
        fix.clamp<double>("GIF repeat pause", gif.repeatPause, 0.0, 655.35, 0.0);
        fix.clamp<std::int64_t>("GIF colour count", gif.palette.colorCount, 4, 256);
        fix.clamp<std::int64_t>("GIF Bayer scale", gif.bayerScale, 0, 5);
    }
    fix.report();
    return model;
}

}
