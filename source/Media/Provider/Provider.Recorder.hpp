#pragma once

#include "Media/Provider/Provider.hpp"
#include "Media/Recorder/Recorder.hpp"

#include "Bindle/Autodisposable.hpp"

#include <filesystem>
#include <memory>

namespace media {

// A recording presented as a provider of its movie at `url`: state and progress
// follow the recorder and its writer; start and cancel forward to the recorder;
// clean-up removes the movie. Made while the recorder already records (the usual
// case), it is providing before `make` returns.
//
// Threads: as `Provider`; reports arrive on whichever thread the recorder and its
// writer change.
class RecorderProvider final : public URLProvider {
public:
    static std::shared_ptr<RecorderProvider> make(std::shared_ptr<Recorder> recorder, std::filesystem::path url);

    std::string typeName() const override { return "RecorderProvider"; }
    const std::shared_ptr<Recorder>& recorder() const { return m_recorder; }

private:
    RecorderProvider(std::shared_ptr<Recorder> recorder, std::filesystem::path url)
        : URLProvider(std::move(url), Mediator::make()), m_recorder(std::move(recorder)) { }
    void synchronizeState(Recorder::State recorderState);

    bindle::AutodisposablePtr m_harkline;
    std::shared_ptr<Recorder> m_recorder;
};

}
