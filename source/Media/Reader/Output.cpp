#include "Media/Reader/Output.hpp"

#include "Internal/Extension/SampleBuffer.hpp"
#include "Media/Progress.hpp"

#include <cmath>

namespace media {

bool Output::Mediator::run(const std::function<void()>& block)
{
    auto output = owner.lock();
    if (!output)
        return false;
    auto reader = output->reader();
    if (!reader)
        return false;
    return reader->mediator()->run(block);
}

Output::Output(std::shared_ptr<Mediator> mediator, std::shared_ptr<OutputSource> source)
    : m_mediator(std::move(mediator))
    , m_source(std::move(source))
{
}

void Output::initialize()
{
    m_mediator->owner = weak_from_this();
}

bool Output::isReadable() const
{
    auto owner = reader();
    return owner && owner->state() == Reader::State::reading;
}

SampleBufferPtr Output::read()
{
    auto sample = m_mediator->run([&]() -> SampleBufferPtr {
        if (!isReadable() || !m_mediator->read)
            return nullptr;
        return m_mediator->read();
    });
    SampleBufferPtr result = sample ? *sample : nullptr;
    progressWith(result);
    return result;
}

void Output::progressWith(const SampleBufferPtr& sample)
{
    if (!sample)
        return;
    auto owner = reader();
    if (!owner)
        return;
    auto info = m_source->info();
    auto frameRate = info ? info->frameRate() : std::nullopt;
    const double end = internal::shim(*sample).presentationTimeStamp().seconds() + (frameRate ? 1.0 / *frameRate : 0.0);
    const double duration = owner->source()->info()->duration().seconds();
    // Three decimals at most, halves away from zero.
    synchronizeProgress(std::round(end / duration * 1000.0) / 1000.0);
}

void Output::synchronizeProgress(double value)
{
    updateProgress(m_synchronized.progress, value, m_progressPipe.input);
}

std::shared_ptr<Output::ProgressProperty> Output::reactiveProgress()
{
    return bindle::property<Output, double>(shared_from_this(), bindle::PropertyAccessor<Output, double>::of(&Output::progress, std::string("progress")), m_progressPipe.output);
}

}
