#include "Media/Reader/SourceInfo.hpp"

namespace media {

namespace {

class FixedReaderSourceInfo final : public ReaderSourceInfo {
public:
    explicit FixedReaderSourceInfo(platform::media::MediaTime duration) : m_duration(duration) { }
    platform::media::MediaTime duration() const override { return m_duration; }

private:
    platform::media::MediaTime m_duration;
};

class FixedOutputSourceInfo final : public OutputSourceInfo {
public:
    FixedOutputSourceInfo(std::optional<platform::graphics::Size> size, std::optional<double> frameRate,
        std::optional<std::uint32_t> pixelFormat, std::optional<double> pixelDensity)
        : m_size(size)
        , m_frameRate(frameRate)
        , m_pixelFormat(pixelFormat)
        , m_pixelDensity(pixelDensity)
    {
    }
    std::optional<platform::graphics::Size> size() const override { return m_size; }
    std::optional<double> frameRate() const override { return m_frameRate; }
    std::optional<std::uint32_t> pixelFormat() const override { return m_pixelFormat; }
    std::optional<double> pixelDensity() const override { return m_pixelDensity; }

private:
    std::optional<platform::graphics::Size> m_size;
    std::optional<double> m_frameRate;
    std::optional<std::uint32_t> m_pixelFormat;
    std::optional<double> m_pixelDensity;
};

}

std::shared_ptr<const ReaderSourceInfo> ReaderSourceInfo::make(platform::media::MediaTime duration)
{
    return std::make_shared<FixedReaderSourceInfo>(duration);
}

std::shared_ptr<const OutputSourceInfo> OutputSourceInfo::make(std::optional<platform::graphics::Size> size, std::optional<double> frameRate,
    std::optional<std::uint32_t> pixelFormat, std::optional<double> pixelDensity)
{
    return std::make_shared<FixedOutputSourceInfo>(size, frameRate, pixelFormat, pixelDensity);
}

}
