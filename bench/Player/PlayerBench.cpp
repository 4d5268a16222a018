// Playback of a composition on the real clock, in one run:
// - 5 s of a 1440×900 30 fps one-movie composition played with a counting frame
//   observer, beside reading the same composition through the asset reader as fast
//   as it goes. Targets: at least 147 of the 150 frames shown, and a reading
//   capacity of at least 2× real time.
// - the item rebuild that follows compositionDidChange (copies, item, session over
//   cached decoders, the exact seek's frame) beside one frame read through an open
//   session. Target: at most 2× that frame's time.
// - trim changes at 60 a second while a 1280×720 composition plays, beside one
//   frame's drawing time. Targets: median edit at most 1 ms, 99th percentile at
//   most 5 ms.

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PlayerItem.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/Outputs.hpp"
#include "Support/Measure.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include <set>
#include <stdexcept>

using namespace studio;
using platform::media::MediaTime;

namespace {

std::filesystem::path movie(const std::string& size = "1440x900")
{
    auto folder = bench::outputFolder("tavro-player-bench");
    std::filesystem::create_directories(folder);
    auto file = folder / ("prores-" + size + "-5s.mov");
    if (!std::filesystem::exists(file)) {
        auto partial = folder / ("partial-prores-" + size + "-5s.mov");
        auto made = bench::runChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30", "-t", "5",
                                        "-c:v", "prores_aw", "-profile:v", "2", "-pix_fmt", "yuv422p10le", partial.string()},
            bench::Capture::standardError);
        if (!made.succeeded)
            throw std::runtime_error("could not make the movie: " + made.output);
        std::filesystem::rename(partial, file);
    }
    return file;
}

// Seconds to read every frame of the composition through the asset reader.
double readAll(const Composition& composition, int& frames)
{
    auto primitive = composition.primitive();
    auto asset = primitive.asset();
    auto reader = platform::media::AssetReader::make(asset);
    auto output = platform::media::AssetReaderVideoCompositionOutput::make(asset->tracks(),
        platform::media::Dictionary {{platform::media::kCVPixelBufferPixelFormatTypeKey, double(platform::media::kCVPixelFormatType_32ARGB)}});
    output->setVideoComposition(platform::media::VideoCompositionSession::make(asset, primitive.video()));
    reader->addOutput(output);
    const auto start = std::chrono::steady_clock::now();
    reader->startReading();
    frames = 0;
    while (auto sample = output->copyNextSampleBuffer())
        ++frames;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}

int main()
{
    auto composition = Composition::make(QuickTime::make(movie()));
    composition->setFrameRate(30);
    std::printf("load average %s\n", bench::loadAverage().c_str());

    // Reading capacity.
    int read = 0;
    const double readSeconds = readAll(*composition, read);
    const double capacity = composition->time().duration / readSeconds;
    std::printf("read %d frames in %.2f s: %.2fx real time\n", read, readSeconds, capacity);

    // Real-time playback.
    auto player = Player::make();
    std::mutex mutex;
    std::condition_variable ended;
    bool isAtEnd = false;
    std::set<long> shown;
    auto frames = player->frames().observeValues([&](const platform::media::MediaPlayer::Frame& frame) {
        std::lock_guard guard(mutex);
        shown.insert(std::lround(frame.time.seconds() * 30));
    });
    player->setComposition(composition);
    player->time().setPlayback(0);
    auto token = platform::foundation::NotificationCenter::defaultCenter().addObserver(platform::media::PlayerItem::didPlayToEndTimeNotification(), {},
        nullptr, [&](const auto&) {
            std::lock_guard guard(mutex);
            isAtEnd = true;
            ended.notify_all();
        });
    player->playbackQueue()->sync([] { });
    {
        std::lock_guard guard(mutex);
        shown.clear();
    }
    const auto start = std::chrono::steady_clock::now();
    player->play();
    {
        std::unique_lock lock(mutex);
        ended.wait_for(lock, std::chrono::seconds(15), [&] { return isAtEnd; });
    }
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    player->playbackQueue()->sync([] { });
    std::size_t count;
    {
        std::lock_guard guard(mutex);
        count = shown.size();
    }
    frames->dispose();
    platform::foundation::NotificationCenter::defaultCenter().removeObserver(token);
    std::printf("played %.2f s, %zu of 150 frames shown\n", played, count);

    // Item rebuild beside one frame read through an open session.
    player->time().setPlayback(2.5);
    player->playbackQueue()->sync([] { });
    auto primitive = composition->primitive();
    auto asset = primitive.asset();
    auto session = platform::media::VideoCompositionSession::make(asset, primitive.video());
    auto pool = platform::media::makeFramePool(session->renderSize(), platform::media::kCVPixelFormatType_32ARGB, std::nullopt);
    int step = 0;
    const auto opened = platform::media::FrameDecoderCache::shared().openCount();
    auto result = bench::sideBySide(
        40,
        [&] {
            platform::foundation::NotificationCenter::defaultCenter().post(Composition::compositionDidChangeNotification(), composition);
            player->playbackQueue()->sync([] { });
        },
        [&] {
            std::shared_ptr<platform::media::PixelBuffer> buffer;
            (void)pool->createPixelBuffer(buffer);
            session->renderFrame(MediaTime::make(++step % 150, 30), *buffer);
        });
    std::printf("decoders opened by the rebuilds: %lld\n", (long long)(platform::media::FrameDecoderCache::shared().openCount() - opened));
    const double rebuildRatio = result.measuredMicroseconds / result.referenceMicroseconds;
    std::printf("rebuild %.0f µs, one frame %.0f µs: %.2fx\n", result.measuredMicroseconds, result.referenceMicroseconds, rebuildRatio);

    // Trim changes at 60 a second while a 720p composition plays.
    auto small = Composition::make(QuickTime::make(movie("1280x720")));
    small->setFrameRate(30);
    auto editedPlayer = Player::make();
    editedPlayer->setComposition(small);
    editedPlayer->setIsLooping(true);
    editedPlayer->time().setPlayback(0);
    editedPlayer->playbackQueue()->sync([] { });
    editedPlayer->play();
    auto container = small->tracks().front()->container();
    std::vector<double> edits;
    for (int edit = 0; edit < 240; ++edit) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
        const auto before = std::chrono::steady_clock::now();
        container->setTrim(studio::Trim {0, edit % 2 ? 0.5 : 0.25});
        edits.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        std::this_thread::sleep_until(due);
    }
    editedPlayer->pause();
    editedPlayer->playbackQueue()->sync([] { });
    std::sort(edits.begin(), edits.end());
    const double median = edits[edits.size() / 2];
    const double p99 = edits[std::min(edits.size() - 1, edits.size() * 99 / 100)];
    auto smallPrimitive = small->primitive();
    auto smallAsset = smallPrimitive.asset();
    auto smallSession = platform::media::VideoCompositionSession::make(smallAsset, smallPrimitive.video());
    auto smallPool = platform::media::makeFramePool(smallSession->renderSize(), platform::media::kCVPixelFormatType_32ARGB, std::nullopt);
    std::vector<double> draws;
    for (int frame = 0; frame < 40; ++frame) {
        std::shared_ptr<platform::media::PixelBuffer> buffer;
        (void)smallPool->createPixelBuffer(buffer);
        const auto before = std::chrono::steady_clock::now();
        smallSession->renderFrame(MediaTime::make(frame * 3, 30), *buffer);
        draws.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
    }
    std::sort(draws.begin(), draws.end());
    std::printf("edit while playing 720p: median %.0f µs, p99 %.0f µs; one frame drawn %.0f µs (median)\n", median, p99, draws[draws.size() / 2]);
    std::printf("load average %s\n", bench::loadAverage().c_str());
    std::printf("target frames shown >= 147: %s\n", count >= 147 ? "met" : "NOT met");
    std::printf("target reading capacity >= 2x real time: %s\n", capacity >= 2 ? "met" : "NOT met");
    std::printf("target rebuild <= 2x one frame: %s\n", rebuildRatio <= 2 ? "met" : "NOT met");
    std::printf("target edit while playing median <= 1 ms: %s\n", median <= 1000 ? "met" : "NOT met");
    std::printf("target edit while playing p99 <= 5 ms: %s\n", p99 <= 5000 ? "met" : "NOT met");
    return 0;
}
