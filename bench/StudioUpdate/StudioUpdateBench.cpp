// The cost of one edit while the user drags a trim: a trim write on a composition of
// 10, 100 and 1000 one-second stills lays the tracks out, rebuilds the platform
// composition and posts compositionDidChange. Beside it, in the same run, one
// 1280×720 frame of a one-track composition is rendered through the compositor
// session, as export and playback do. Target: at 100 tracks an update costs at most
// 0.25× that frame.

#include "Studio/Media/Image.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"
#include "Studio/Studio/Trim.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"
#include "Support/Measure.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace studio;

std::shared_ptr<Track> still(double seconds, int width, int height)
{
    auto picture = platform::graphics::CIImage::withColor({0.2, 0.4, 0.6, 1}).cropped(platform::graphics::Rect::make(0, 0, width, height));
    return Track::make(Image::make(picture, seconds));
}

// Reads frame after frame of a long 1280×720 still through the compositor session.
class FrameRenderer {
public:
    FrameRenderer()
    {
        m_composition = Composition::make(Size(1280, 720), 30.0, Composition::Tracks {still(100000, 1280, 720)});
        auto primitive = m_composition->primitive();
        auto asset = primitive.asset();
        m_reader = platform::media::AssetReader::make(asset);
        m_output = platform::media::AssetReaderVideoCompositionOutput::make(asset->tracks(),
            platform::media::Dictionary {{platform::media::kCVPixelBufferPixelFormatTypeKey, double(platform::media::kCVPixelFormatType_32ARGB)}});
        m_output->setVideoComposition(platform::media::VideoCompositionSession::make(asset, primitive.video()));
        m_reader->addOutput(m_output);
        if (!m_reader->startReading()) {
            std::fprintf(stderr, "The reference reader did not start\n");
            std::exit(1);
        }
    }
    void operator()()
    {
        auto sample = m_output->copyNextSampleBuffer();
        if (!sample || !sample->imageBuffer()) {
            std::fprintf(stderr, "The reference reader ran dry\n");
            std::exit(1);
        }
    }

private:
    std::shared_ptr<Composition> m_composition;
    std::shared_ptr<platform::media::AssetReader> m_reader;
    std::shared_ptr<platform::media::AssetReaderVideoCompositionOutput> m_output;
};

}

int main()
{
    FrameRenderer frame;
    int posted = 0;
    auto token = platform::foundation::NotificationCenter::defaultCenter().addObserver(Composition::compositionDidChangeNotification(), {}, nullptr,
        [&](const platform::foundation::Notification&) { ++posted; });

    std::printf("load average %s\n", bench::loadAverage().c_str());
    std::printf("%-8s %14s %14s %8s\n", "tracks", "update µs", "frame µs", "ratio");
    bool met = true;
    for (int count : {10, 100, 1000}) {
        Composition::Tracks tracks;
        for (int i = 0; i < count; ++i)
            tracks.push_back(still(1, 64, 48));
        auto composition = Composition::make(Size(1280, 720), 30.0, tracks);
        auto container = tracks[count / 2]->container();
        bool trimmed = false;
        const int rounds = count >= 1000 ? 20 : 100;
        posted = 0;
        auto result = bench::sideBySide(
            rounds,
            [&] {
                trimmed = !trimmed;
                container->setTrim(Trim {trimmed ? 0.25 : 0, 0});
            },
            frame);
        if (posted != rounds + 5) {
            std::fprintf(stderr, "%d trim writes posted %d notifications\n", rounds + 5, posted);
            return 1;
        }
        const double ratio = result.measuredMicroseconds / result.referenceMicroseconds;
        std::printf("%-8d %14.1f %14.1f %8.3f\n", count, result.measuredMicroseconds, result.referenceMicroseconds, ratio);
        if (count == 100 && ratio > 0.25)
            met = false;
    }
    std::printf("load average %s\n", bench::loadAverage().c_str());
    std::printf("target (100 tracks, update <= 0.25x frame): %s\n", met ? "met" : "NOT met");
    platform::foundation::NotificationCenter::defaultCenter().removeObserver(token);
    return 0;
}
