#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/PixelFormat.hpp"
#include "Avwrap/Rational.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace avwrap {
class FilterGraph;
class Frame;
class VideoBufferSinkFilter;
class VideoBufferSourceFilter;
}

namespace media {

// FFmpeg's paletteuse with ordered (Bayer) dithering or none, against one palette,
// with the per-pixel pass done in bands of rows on several threads. Both depend
// only on a pixel's colour and position, so the bands are independent. Which
// palette entry a colour takes is asked of paletteuse itself (without dithering,
// on the colour the dither made) the first time the colour is met, and kept for
// the rest of the export: every frame comes out as paletteuse gives it, byte for
// byte, while one paletteuse serves every band.
//
// Takes 8-bit packed RGB frames (with or without alpha) and hands 8-bit
// paletted frames, stamped and described as their input, to its receivers.
// Threads: `receive()` and `finish()` come from one thread at a time (a
// session's loop). The bands are a few times as many as the threads of our own
// (plus that one) that take them in turn, so a thread the system holds back
// delays a small band, not a share of the frame.
class BandedPaletteUse final : public quillex::FrameReceiver {
public:
    struct Palette {
        int width = 0;
        int height = 0;
        avwrap::PixelFormat format;
        avwrap::Rational timeBase;
        std::shared_ptr<avwrap::Frame> frame;
    };

    // The first picture of a palette image, as its decoder gives it. Throws
    // FFmpegError, or `std::invalid_argument` for a file without a picture.
    static Palette readPalette(const std::filesystem::path& path);
    // Whether frames of `format` can be taken.
    static bool takes(avwrap::PixelFormat format);
    // `bayerScale` none: no dithering. Throws FFmpegError when paletteuse does not
    // take the palette, `std::invalid_argument` for a format `takes` refuses, a
    // bad size or scale.
    static std::shared_ptr<BandedPaletteUse> make(int width, int height, avwrap::PixelFormat format, const Palette& palette,
        std::optional<int> bayerScale, std::size_t bandCount);
    ~BandedPaletteUse() override;
    BandedPaletteUse(const BandedPaletteUse&) = delete;
    BandedPaletteUse& operator=(const BandedPaletteUse&) = delete;

    // Threads that map pixels, this one included.
    std::size_t threadCount() const { return m_threads.size() + 1; }
    // Colours asked of paletteuse so far.
    std::size_t resolvedColorCount() const { return m_resolvedCount; }

    std::vector<std::shared_ptr<quillex::FrameReceiver>> frameReceivers() const { return m_receivers; }
    void setFrameReceivers(std::vector<std::shared_ptr<quillex::FrameReceiver>> receivers) { m_receivers = std::move(receivers); }

    std::shared_ptr<quillex::FrameProvider> frameProvider() const override { return m_provider.lock(); }
    void setFrameProvider(const std::shared_ptr<quillex::FrameProvider>& provider) override { m_provider = provider; }

    bool isFinished() const override { return m_finished; }
    // Throws FFmpegError, or a receiver's error.
    void receive(const std::shared_ptr<avwrap::Frame>& frame) override;
    void finish() override;

private:
    // A translucent pixel: its colour is asked every time (rare, and not kept).
    struct Miss {
        std::uint32_t row;
        std::uint32_t column;
        // 0xAARRGGBB after dithering.
        std::uint32_t color;
    };
    struct Band {
        int top = 0;
        int bottom = 0;
        // Opaque colours not known when the band ran (each a few times at most).
        std::vector<std::uint32_t> colors;
        // Colours just put in `colors`, by a hash: most repeats are not put again.
        std::uint32_t recent[256] {};
        std::vector<Miss> translucent;
        // By row of the band: the columns mapped again once the colours are known
        // (none: -1).
        std::vector<int> first;
        std::vector<int> last;
        // The pixels of those rows.
        std::size_t againPixels = 0;
    };
    enum class Phase { map, mapAgain };

    BandedPaletteUse() = default;
    void runBand(std::size_t index);
    void mapBand(Band& band);
    void mapBandAgain(Band& band);
    void work();
    // Maps bands of round `round` as long as some are left to take.
    void mapBands(std::uint64_t round);
    void runRound(Phase phase);
    // Maps again the rows with colours that were missed, on the bands' threads
    // or, for a few, on this one.
    void mapAgain();
    // Asks paletteuse for every colour missed in this round and writes the
    // translucent pixels; whether the bands map some rows again.
    bool resolveMisses();
    void resolve(std::size_t first, std::size_t count);
    // The palette entries of 32 neighbouring colours (one red and green, blues
    // 32 apart), made as they are met: a byte an entry and a bit for each one
    // asked. A dithered screen meets a few hundred thousand colours in clusters
    // of a handful of blues; pages of all 256 blues of a red and green were a
    // tenth full and took 17 MB, these take about a third of it.
    static constexpr int pageBits = 5;
    static constexpr std::uint32_t pageSize = 1u << pageBits;
    // Pages are made in blocks, so none moves once made and none is allocated alone.
    static constexpr int blockBits = 12;
    struct Page {
        std::uint32_t asked = 0;
        std::uint8_t entries[pageSize];

        bool has(std::uint32_t rgb) const { return asked >> (rgb & (pageSize - 1)) & 1; }
        std::uint8_t& entry(std::uint32_t rgb) { return entries[rgb & (pageSize - 1)]; }
        std::uint8_t entry(std::uint32_t rgb) const { return entries[rgb & (pageSize - 1)]; }
    };
    // The page of a colour; page 0 (no colour asked) when none was made for it.
    const Page& page(std::uint32_t rgb) const
    {
        const std::uint32_t index = m_pageIndex[rgb >> pageBits];
        return m_pageBlocks[index >> blockBits][index & ((1u << blockBits) - 1)];
    }
    // Made when missing.
    Page& pageToWrite(std::uint32_t rgb);

    int m_width = 0;
    int m_height = 0;
    // Byte offsets of red, green, blue and alpha (none: opaque) and the pixel step.
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    int m_alpha = -1;
    int m_step = 0;
    int m_dither[64] {};
    std::vector<std::unique_ptr<Band>> m_bands;

    // The palette entry of every opaque colour met so far: the page of each
    // 0xRRGGBB >> pageBits (0: none), in blocks of 1 << blockBits pages. Written
    // only between rounds, when every colour asked has its answer.
    std::vector<std::uint32_t> m_pageIndex;
    std::vector<std::unique_ptr<Page[]>> m_pageBlocks;
    std::uint32_t m_pageCount = 0;
    std::uint32_t m_paletteColors[256] {};

    // The paletteuse that tells the entries, over frames of colours to resolve.
    std::shared_ptr<avwrap::FilterGraph> m_graph;
    std::shared_ptr<avwrap::VideoBufferSourceFilter> m_source;
    std::shared_ptr<avwrap::VideoBufferSinkFilter> m_sink;
    std::shared_ptr<avwrap::Frame> m_question;
    std::int64_t m_questionCount = 0;
    std::vector<std::uint32_t> m_asked;
    std::vector<std::uint8_t> m_answers;
    std::size_t m_resolvedCount = 0;

    std::vector<std::shared_ptr<quillex::FrameReceiver>> m_receivers;
    std::weak_ptr<quillex::FrameProvider> m_provider;
    bool m_finished = false;
    // Pictures of the output frames, each a paletted frame and its palette.
    AVBufferPool* m_pool = nullptr;
    int m_stride = 0;
    // The frame being made; the last frame taken and the one made of it.
    std::shared_ptr<avwrap::Frame> m_output;
    std::shared_ptr<avwrap::Frame> m_previousInput;
    std::shared_ptr<avwrap::Frame> m_previousOutput;

    std::mutex m_mutex;
    std::condition_variable m_started;
    std::condition_variable m_done;
    // Under `m_mutex` while bands run: the round's input and target.
    const AVFrame* m_input = nullptr;
    AVFrame* m_canvas = nullptr;
    Phase m_phase = Phase::map;
    std::uint64_t m_round = 0;
    std::size_t m_doneCount = 0;
    // The round (high half) and the next band to take in it (low half).
    std::atomic<std::uint64_t> m_claim {0};
    std::exception_ptr m_failure;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}
