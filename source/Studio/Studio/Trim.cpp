#include "Studio/Studio/Trim.hpp"

#include "Platform/Foundation/KeyedCoding.hpp"

namespace studio {

void Trim::encode(platform::foundation::Encoder& encoder) const
{
    auto& keyed = encoder.keyed();
    keyed.encode("start", start);
    keyed.encode("end", end);
}

Trim Trim::decode(platform::foundation::Decoder& decoder)
{
    const auto& keyed = decoder.keyed();
    return Trim { keyed.decode<double>("start"), keyed.decode<double>("end") };
}

}
