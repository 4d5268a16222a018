#pragma once

#include "Media/Provider/Provider.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace tavro {

// A movie that is already whole on disk (a recording an earlier run wrote and never
// made into an item): finished from the moment it is made, so an item made with it
// goes straight to the end of processing. Its clean-up removes the movie, as a
// recording's does. Any thread.
class RecoveredRecordingProvider final : public media::URLProvider {
public:
    static std::shared_ptr<RecoveredRecordingProvider> make(std::filesystem::path url);
    std::string typeName() const override { return "RecoveredRecordingProvider"; }

private:
    explicit RecoveredRecordingProvider(std::filesystem::path url);
};

}
