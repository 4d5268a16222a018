#include "Persist/Document/Configuration.hpp"

#include "Persist/Document/NullMarker.hpp"

#include <string>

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
    return model;
}

}
