#include "Tavro/Media/Media.Task.Export.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Media/Media.Task.Export.Filter.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Queue.hpp"
#include "Media/Transcoder/Transcoder.hpp"
#include "Platform/Foundation/SerialQueue.hpp"

namespace tavro {

std::string MediaExportTask::Error::description() const
{
    switch (m_kind) {
    case Kind::missingDirectory:
        return "missingDirectory(url: " + m_url.string() + ")";
    case Kind::invalidDirectory:
        return "invalidDirectory(url: " + m_url.string() + ")";
    case Kind::transcoderFailure:
        return "transcoderFailure(reason: " + media::describeError(m_reason) + ")";
    case Kind::missingDocumentComposition:
        return "missingDocumentComposition";
    case Kind::missingOutputSourceInfo:
        return "missingOutputSourceInfo";
    case Kind::missingCodec:
        return "missingCodec";
    case Kind::missingFilter:
        return "missingFilter";
    case Kind::missingDocument:
        return "missingDocument";
    }
    return "unknown";
}

void MediaExportTask::setUpWatermark(bool force, bool /* delay */, const WatermarkHandler& handler)
{
    if (!handler)
        return;
    if (force)
        handler(construct(Image::UI::watermark));
    else
        handler(std::nullopt);
}

std::shared_ptr<media::Transcoder> MediaExportTask::setUpTranscoder(std::shared_ptr<media::Reader> reader,
    std::shared_ptr<media::Writer> writer, std::optional<persist::Setting::Resize> size, std::optional<double> pixelDensity)
{
    bool const force = Preferences::general().showWatermark->get();
    auto const pass = std::make_shared<exportFilter::Pass>(std::move(size), pixelDensity);
    WatermarkHandler const handler = [pass](std::optional<platform::ui::Image> image) { pass->deliver(std::move(image)); };
    setUpWatermark(force, true, handler);
    auto queue = media::Queue::of(platform::foundation::SerialQueue::make("MediaExportTask"));
    auto filter = [pass, force, handler](const media::SampleBufferPtr& sample) -> media::SampleBufferPtr {
        if (!pass->delivered())
            setUpWatermark(force, false, handler);
        return pass->process(sample);
    };
    return media::Transcoder::make(std::move(reader), std::move(writer), media::Transcoder::Mode::pull, std::move(queue), std::move(filter));
}

}
