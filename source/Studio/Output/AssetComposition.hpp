#pragma once

#include "Platform/Media/MutableComposition.hpp"

#include <memory>

namespace studio {

// The platform composition of a `Composition`: video tracks only, one per visible
// model track, each holding one segment; its content is rebuilt whole after every
// change of the composition. Any thread (the platform composition locks itself).
class AssetComposition final : public platform::media::MutableComposition {
public:
    static std::shared_ptr<AssetComposition> make() { return std::shared_ptr<AssetComposition>(new AssetComposition()); }

private:
    AssetComposition() = default;
};

}
