#include "Tavro/Media/Media.Provider.Recovered.hpp"

#include <system_error>

namespace tavro {

RecoveredRecordingProvider::RecoveredRecordingProvider(std::filesystem::path url)
    : URLProvider(std::move(url), Mediator::make())
{
}

std::shared_ptr<RecoveredRecordingProvider> RecoveredRecordingProvider::make(std::filesystem::path url)
{
    std::shared_ptr<RecoveredRecordingProvider> provider(new RecoveredRecordingProvider(url));
    provider->initialize();
    provider->mediator()->cleanup = [url] {
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
    };
    provider->mediator()->state(State::providing, nullptr);
    provider->mediator()->state(State::finished, nullptr);
    return provider;
}

}
