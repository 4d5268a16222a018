#pragma once

// The machinery the GIF reader and the image-set reader share: an asset reader that
// counts frames and renders frame i into a pooled 32ARGB sample, and an output that
// bounds the reads that give nothing. Each reader instantiates it with its own asset
// and its own error name.

#include "Media/ErrorText.hpp"
#include "Media/Media.hpp"
#include "Media/Reader/Output.hpp"
#include "Media/Reader/Reader.hpp"

#include "Internal/Extension/ColorSpace.hpp"
#include "Internal/Extension/PixelBuffer.hpp"
#include "Internal/Extension/RenderingContext.hpp"
#include "Internal/Extension/SampleBuffer.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Platform/Media/CMError.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Synchronized.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace media::frames {

// `exceededReadAttempts(count:)` of an output; `Tag::domain` names the output's error type.
template<typename Tag>
class ReadAttemptsError final : public sturdel::Error {
public:
    enum class Kind { exceededReadAttempts };
    static ReadAttemptsError exceededReadAttempts(long count) { return ReadAttemptsError(count); }
    Kind kind() const { return Kind::exceededReadAttempts; }
    long count() const { return m_count; }
    std::string description() const override { return "exceededReadAttempts(count: " + std::to_string(m_count) + ")"; }
    std::string domain() const override { return Tag::domain; }
    std::int64_t code() const override { return 0; }
    friend bool operator==(const ReadAttemptsError& a, const ReadAttemptsError& b) { return a.m_count == b.m_count; }

private:
    explicit ReadAttemptsError(long count) : m_count(count) { }
    long m_count;
};

// Pixel buffers of the asset's size in 32ARGB, compatible with the later stages and
// tagged sRGB, as both frame readers make them.
inline platform::media::Dictionary pixelBufferAttributes(const platform::graphics::Size& size)
{
    using namespace platform::media;
    return Dictionary {
        {kCVPixelBufferWidthKey, size.width},
        {kCVPixelBufferHeightKey, size.height},
        {kCVPixelBufferMetalCompatibilityKey, true},
        {kCVPixelBufferCGImageCompatibilityKey, true},
        {kCVPixelBufferCGBitmapContextCompatibilityKey, true},
        {kCVPixelBufferPixelFormatTypeKey, std::uint32_t(kCVPixelFormatType_32ARGB)},
        {kCVBufferPropagatedAttachmentsKey, Dictionary {{kCVImageBufferCGColorSpaceKey, internal::CGColorSpace::shared().sRGB}}},
    };
}

// Turns frame i of `Asset` into a sample stamped with the sum of the display times
// before it. `Asset` offers imageCount(), size(), image(i) (throws) and duration(i).
//
// Threads: called under the reader mediator's recursive lock; the counters are
// guarded by this object's own lock (inner), and a `finished` report is made while
// it is held, a `failed` one after it is released.
template<typename Asset>
class AssetFrameReader {
public:
    AssetFrameReader(std::shared_ptr<Reader::Mediator> mediator, std::shared_ptr<Asset> asset)
        : m_mediator(std::move(mediator))
        , m_asset(std::move(asset))
    {
        const auto& sRGB = internal::CGColorSpace::shared().sRGB;
        m_context = internal::CIContext::create(platform::graphics::ImageContext::Options {sRGB, sRGB});
        m_pixelBufferPool = internal::CVPixelBufferPool::create(std::nullopt, pixelBufferAttributes(m_asset->size()));
    }

    void startReading() { report(Reader::State::reading, nullptr); }
    void cancelReading() { report(Reader::State::cancelled, nullptr); }

    SampleBufferPtr copyNextSampleBuffer()
    {
        std::exception_ptr failure;
        SampleBufferPtr sample;
        {
            auto release = m_synchronized.lock()->scoped();
            const auto index = m_synchronized.readCount.unwrapped();
            const double timestamp = m_synchronized.readTimestamp.unwrapped();
            if (index >= m_asset->imageCount()) {
                report(Reader::State::finished, nullptr);
                return nullptr;
            }
            try {
                auto buffer = internal::CVPixelBufferPool::pixelBuffer(*m_pixelBufferPool);
                // The duration travels with the frame: the movie made from it lasts
                // until the last frame's end, not its start (one frame would last nothing).
                auto made = internal::CMSampleBuffer::create(buffer, timing(timestamp, m_asset->duration(index)));
                auto image = m_asset->image(index);
                internal::CVBuffer::lock(*buffer);
                // A recycled buffer still holds an earlier frame; a smaller or
                // transparent image must not show it through.
                std::memset(buffer->baseAddress(), 0, buffer->dataSize());
                m_context->render(image, *buffer);
                internal::CVBuffer::unlock(*buffer);
                m_synchronized.readTimestamp.unwrapped() = timestamp + m_asset->duration(index);
                m_synchronized.readCount.unwrapped() = index + 1;
                sample = std::move(made);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure)
            report(Reader::State::failed, failure);
        return sample;
    }

private:
    // Counted in nanoseconds, as the sample's start is; a start out of range is
    // refused as a sample made from it alone would be.
    static platform::media::SampleTimingInfo timing(double start, double duration)
    {
        using platform::media::MediaTime;
        constexpr std::int32_t nanoseconds = 1'000'000'000;
        double const startTicks = std::trunc(start * nanoseconds);
        if (!std::isfinite(startTicks) || startTicks >= 9223372036854775808.0 || startTicks < -9223372036854775808.0)
            throw platform::media::CMError::SampleBuffer(platform::media::CMError::SampleBuffer::Kind::sampleTimingInfoInvalid);
        double const durationTicks = std::round(duration * nanoseconds);
        auto const length = std::isfinite(durationTicks) && durationTicks > 0 && durationTicks < 9.2e18
            ? MediaTime::make(std::int64_t(durationTicks), nanoseconds)
            : MediaTime::invalidTime();
        return {length, MediaTime::make(std::int64_t(startTicks), nanoseconds), MediaTime::invalidTime()};
    }

    void report(Reader::State state, std::exception_ptr error)
    {
        if (m_mediator->state)
            m_mediator->state(state, std::move(error));
    }

    struct Synchronized : sturdel::Synchronized<Synchronized> {
        sturdel::Atomic<std::size_t> readCount {0, this->lock()};
        sturdel::Atomic<double> readTimestamp {0.0, this->lock()};
    };

    Synchronized m_synchronized;
    std::shared_ptr<Reader::Mediator> m_mediator;
    std::shared_ptr<Asset> m_asset;
    std::shared_ptr<platform::graphics::ImageContext> m_context;
    std::shared_ptr<platform::media::PixelBufferPool> m_pixelBufferPool;
};

// Debug text of a weak reader link, as the logs show optional references.
inline std::string optionalReaderText(const std::shared_ptr<Reader>& reader)
{
    std::string text = reader ? "Optional(" + reader->description() + ")" : std::string("nil");
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return text;
}

// The output of a frame reader: asks the asset reader for the next sample and fails
// the reader after more than 100 reads in a row that gave none.
template<typename Asset, typename Tag>
class FrameOutput final : public Output {
public:
    using Error = ReadAttemptsError<Tag>;

    static std::shared_ptr<FrameOutput> make(std::shared_ptr<AssetFrameReader<Asset>> assetReader,
        std::shared_ptr<const OutputSourceInfo> info)
    {
        auto output = std::shared_ptr<FrameOutput>(new FrameOutput(std::move(assetReader), std::move(info)));
        output->initialize();
        std::weak_ptr<FrameOutput> weakOutput = output;
        output->mediator()->read = [weakOutput]() -> SampleBufferPtr {
            auto self = weakOutput.lock();
            return self ? self->readSample() : nullptr;
        };
        return output;
    }

    SampleBufferPtr readSample()
    {
        auto sample = m_assetReader->copyNextSampleBuffer();
        if (sample)
            m_failures.set(0);
        else
            m_failures.set(m_failures.get() + 1);
        const long failures = m_failures.get();
        if (failures > 5) {
            logDebug([&] {
                auto owner = reader();
                return "Failed to `copyNextSampleBuffer` sample after " + std::to_string(failures) + " attempts with reader error: "
                    + (owner ? describeError(owner->error()) : std::string("nil"));
            });
            logDebug([&] { return "Associated asset reader: " + optionalReaderText(reader()); });
        }
        if (failures > 100)
            throw Error::exceededReadAttempts(failures);
        return sample;
    }

    long failures() const { return m_failures.get(); }

private:
    FrameOutput(std::shared_ptr<AssetFrameReader<Asset>> assetReader, std::shared_ptr<const OutputSourceInfo> info)
        : Output(Mediator::make(), Source::make(std::move(info)))
        , m_assetReader(std::move(assetReader))
    {
    }

    std::shared_ptr<AssetFrameReader<Asset>> m_assetReader;
    sturdel::Atomic<long> m_failures {0};
};

// The reader over a frame asset: start and cancel only report, reads go through the output.
template<typename Asset, typename Tag>
class FrameReader : public Reader {
public:
    using AssetReader = AssetFrameReader<Asset>;
    using OutputType = FrameOutput<Asset, Tag>;

    std::string typeName() const override { return Tag::readerName; }

protected:
    template<typename Derived>
    static std::shared_ptr<Derived> build(std::shared_ptr<Asset> asset, std::shared_ptr<const ReaderSourceInfo> readerInfo,
        std::shared_ptr<const OutputSourceInfo> outputInfo)
    {
        auto mediator = Reader::Mediator::make();
        auto assetReader = std::make_shared<AssetReader>(mediator, std::move(asset));
        auto output = OutputType::make(assetReader, std::move(outputInfo));
        auto reader = std::shared_ptr<Derived>(new Derived(mediator, Reader::Source::make(std::move(readerInfo)), output, assetReader));
        reader->initialize();
        std::weak_ptr<Derived> weakReader = reader;
        mediator->start = [weakReader] {
            if (auto self = weakReader.lock())
                self->m_assetReader->startReading();
        };
        mediator->cancel = [weakReader] {
            if (auto self = weakReader.lock())
                self->m_assetReader->cancelReading();
        };
        return reader;
    }

    FrameReader(std::shared_ptr<Reader::Mediator> mediator, std::shared_ptr<ReaderSource> source, std::shared_ptr<Output> output,
        std::shared_ptr<AssetReader> assetReader)
        : Reader(std::move(mediator), std::move(source), std::move(output))
        , m_assetReader(std::move(assetReader))
    {
    }

    std::shared_ptr<AssetReader> m_assetReader;
};

}
