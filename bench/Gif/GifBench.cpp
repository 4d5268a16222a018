// GIF export by our transcoding sessions beside the ffmpeg CLI, in one run: PNG
// sequences of 1280×720 screen-like content (made once in the build tree) go
// through a palette pass (palettegen → PNG) and a GIF pass (paletteuse against
// that palette → GIF muxer with "loop" and "final_delay"), by our sessions and
// by `ffmpeg` with the same filters and options, both at 30 frames per second.
// Each side runs as its own processes every iteration (this program exports in
// a child of its own), so both are timed from start to exit and their peak
// resident memory is the kernel's count; the two sides take turns, so they meet
// the same load; at 150 and 300 frames, to show memory flat. The outputs must be byte-identical. The last line is
// "ratio <ours/CLI time> memory <ours/CLI peak>" at 300 frames.
//
// A second pair measures the export writers themselves (`PaletteWriter` then
// `FFmpegGIFWriter`, fed 32ARGB samples one `write` at a time as the exporter
// feeds them) beside the CLI running the two passes with the writers' options.
// Its line, before the last, is "writers ratio <ours/CLI time> memory <ours/CLI peak>".

#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/Log.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"
#include "Avwrap/Transcode/File/InputFile.hpp"
#include "Avwrap/Transcode/File/OutputFile.hpp"
#include "Avwrap/Transcode/Filter/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/InputFilter.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"
#include "Avwrap/Transcode/Session/EncodingStage.hpp"
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"
#include "Media/MediaMain.hpp"
#include "Media/Writer/Writer.GIF.Dither.hpp"
#include "Media/Writer/Writer.GIF.FFmpeg.hpp"
#include "Media/Writer/Writer.Palette.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Media/FormatDescription.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/Outputs.hpp"
#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int longest = 300;
constexpr int framesPerSecond = 30;
constexpr int width = 1280;
constexpr int height = 720;
const std::string paletteFilter = "palettegen=max_colors=256:stats_mode=full:reserve_transparent=0";
const std::string useOptions = "paletteuse=dither=bayer:bayer_scale=3:diff_mode=rectangle";
constexpr int bayerScale = 3;
constexpr std::int64_t loop = 0;
constexpr std::int64_t finalDelay = 100;
// Frames the producer keeps queued ahead of the session: bounded, so memory
// does not grow with the number of frames; the decoder's threads hold as many
// again.
constexpr std::size_t queueDepth = 3;

std::string folder() { return bench::outputFolder("tavro-gif-bench").string(); }
std::string sequence(int frames) { return folder() + "/" + std::to_string(frames); }
std::string framePattern(int frames) { return sequence(frames) + "/frame-%03d.png"; }
std::string frameFile(int frames, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%03d.png", index);
    return sequence(frames) + name;
}

// Flat windows on a light desktop with a grid of "text" lines, and a small
// video window moving across: mostly still, a few hundred colours, like a
// screen. The shorter sequence links to the first frames of the longer one.
void makeFramesOnce(int frames)
{
    if (!std::filesystem::exists(frameFile(longest, longest))) {
        std::filesystem::create_directories(sequence(longest));
        std::string graph = "color=c=0xececec:s=1280x720:r=30,drawgrid=w=1280:h=18:t=1:c=0xc8c8c8,"
                            "drawbox=x=40:y=40:w=560:h=420:c=white:t=fill,drawbox=x=680:y=120:w=520:h=500:c=0x2060c0:t=fill,"
                            "drawbox=x=0:y=0:w=1280:h=28:c=0x303030:t=fill[desk];"
                            "testsrc2=s=320x180:r=30[video];[desk][video]overlay=x='80+mod(n*4,800)':y=300:eval=frame";
        auto made = bench::runChild({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", graph,
                                        "-frames:v", std::to_string(longest), "-start_number", "1", framePattern(longest) },
            bench::Capture::standardError);
        if (!made.succeeded)
            throw std::runtime_error("could not generate the frames: " + made.output);
    }
    if (frames != longest && !std::filesystem::exists(frameFile(frames, frames))) {
        std::filesystem::create_directories(sequence(frames));
        for (int index = 1; index <= frames; ++index) {
            std::filesystem::remove(frameFile(frames, index));
            std::filesystem::create_hard_link(frameFile(longest, index), frameFile(frames, index));
        }
    }
}

struct Node {
    std::shared_ptr<quillex::FilterGraph> graph;
    std::shared_ptr<quillex::InputFilter> input;
};

// Decodes the PNG sequence on the calling thread, handing each frame to `each`
// in order. The sequence is opened as the CLI opens it, by its pattern: our
// input formats take names literally.
void decodeSequence(int frames, const std::function<void(const std::shared_ptr<avwrap::Frame>&)>& each)
{
    AVFormatContext* sequence = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "framerate", std::to_string(framesPerSecond).c_str(), 0);
    const int opened = avformat_open_input(&sequence, framePattern(frames).c_str(), av_find_input_format("image2"), &options);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(sequence, nullptr) < 0 || sequence->nb_streams < 1)
        throw std::runtime_error("cannot open the frames");
    struct Close {
        AVFormatContext*& context;
        ~Close() { avformat_close_input(&context); }
    } close { sequence };
    auto decoder = avwrap::Decoder::make(sequence->streams[0]->codecpar->codec_id);
    decoder->update(*sequence->streams[0]->codecpar);
    decoder->pointer()->thread_count = 0;
    decoder->open();
    auto handDecoded = [&] {
        for (;;) {
            auto frame = decoder->receive();
            if (!frame.isSuccess())
                return;
            each(frame.value());
        }
    };
    for (;;) {
        auto packet = avwrap::Packet::make();
        if (av_read_frame(sequence, packet->pointer()) < 0)
            break;
        decoder->send(packet);
        handDecoded();
    }
    decoder->flush();
    handDecoded();
}

// Pushes the decoded frames into the buffer as a writer's input would, keeping
// at most `queueDepth` queued. Frame n is stamped n in the sources' time base of
// 1/30 s, as the CLI's image sequence at 30 frames per second stamps it. Stops
// with an error when the buffer takes no more frames before its input ended
// (its session ended early).
void produce(quillex::FrameBuffer& buffer, int frames)
{
    std::int64_t index = 0;
    decodeSequence(frames, [&](const std::shared_ptr<avwrap::Frame>& frame) {
        while (!buffer.waitForSpace(queueDepth, std::chrono::milliseconds(100))) { }
        if (buffer.state() != quillex::FrameBuffer::State::ready)
            throw std::runtime_error("the session ended before its input");
        frame->setPts(index);
        ++index;
        buffer.push(frame);
    });
    buffer.finish();
}

// Decodes into a buffer on a thread of its own from the moment it is made: the
// input starts (opening, probing, the decoder's threads, the first pictures)
// while the pass wires its graph and encoder, as an exporter renders its first
// frames while the writer starts.
class Producer {
public:
    Producer(std::shared_ptr<quillex::FrameBuffer> buffer, int frames)
        : m_buffer(std::move(buffer))
        , m_thread([this, frames] {
            try {
                produce(*m_buffer, frames);
            } catch (...) {
                m_failure = std::current_exception();
            }
        })
    {
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;
    ~Producer()
    {
        if (m_thread.joinable()) {
            m_buffer->finish();
            m_thread.join();
        }
    }
    const std::shared_ptr<quillex::FrameBuffer>& buffer() const { return m_buffer; }
    // Waits for the end of the input; throws the producer's error.
    void join()
    {
        m_thread.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    std::shared_ptr<quillex::FrameBuffer> m_buffer;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

// The pixel format the PNG decoder gives for the frames.
avwrap::PixelFormat framePixelFormat(int frames)
{
    auto format = avwrap::InputFormat::make(frameFile(frames, 1));
    return avwrap::PixelFormat(format->streams().at(0)->codecParameters()->format);
}

std::shared_ptr<avwrap::VideoBufferSourceFilter> makeSource(const std::shared_ptr<avwrap::FilterGraph>& graph, int frames)
{
    auto source = avwrap::VideoBufferSourceFilter::make(graph, "in", width, height, framePixelFormat(frames),
        avwrap::Rational(1, framesPerSecond), avwrap::Rational(1, 1));
    source->setFrameRate(avwrap::Rational(framesPerSecond, 1));
    return source;
}

void runSession(const std::shared_ptr<quillex::Session>& session, Producer& producer)
{
    session->start();
    // Until the loop has returned too (it holds the session until then).
    while (!quillex::isTerminated(session->state()) || session.use_count() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (session->state() != quillex::Session::State::finished) {
        // The producer stops at its next frame.
        producer.buffer()->finish();
        try {
            producer.join();
        } catch (...) {
        }
        throw std::runtime_error("session did not finish");
    }
    producer.join();
}

void ourPalettePass(const std::string& palettePath, int frames)
{
    Producer producer(quillex::FrameBuffer::make(), frames);
    auto primitive = avwrap::FilterGraph::make();
    auto source = makeSource(primitive, frames);
    auto format = avwrap::OutputFormat::make(palettePath);
    auto formatStream = avwrap::OutputFormatStream::make(format);
    auto encoder = avwrap::Encoder::make(AV_CODEC_ID_PNG);
    auto sink = avwrap::BufferSinkFilter::construct(primitive, "out", *encoder);
    primitive->parse(paletteFilter, { { "in", source } }, { { "out", sink } });
    primitive->configure();
    auto graph = quillex::FilterGraph::make(primitive);
    auto input = quillex::InputFilter::make(graph, source);
    auto output = quillex::OutputFilter::make(graph, sink);
    graph->inputs().push_back(input);
    graph->outputs().push_back(output);
    auto file = quillex::OutputFile::make(format);
    auto stream = quillex::OutputFile::Stream::make(formatStream, encoder);
    stream->setFile(file);
    file->setStreams({ stream });
    output->setFrameReceivers({ stream });
    stream->setFrameProvider(output);
    stream->configure();
    const auto& buffer = producer.buffer();
    buffer->setFrameReceivers({ input });
    input->setFrameProvider(buffer);
    runSession(quillex::Session::make({ buffer }, { stream }, { graph }), producer);
    file->flush();
}

// paletteuse's ordered dithering in bands of rows on every core this process may
// use (`BandedPaletteUse`, with `useOptions`); a pass-through graph hands the
// frames to the encoder, as the GIF writer does it.
void ourGIFPass(const std::string& palettePath, const std::string& gifPath, int frames)
{
    Producer producer(quillex::FrameBuffer::make(), frames);
    auto bands = media::BandedPaletteUse::make(width, height, framePixelFormat(frames), media::BandedPaletteUse::readPalette(palettePath), bayerScale,
        std::size_t(platform::foundation::availableProcessorCount()));
    auto primitive = avwrap::FilterGraph::make();
    auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, avwrap::avwrapped(AV_PIX_FMT_PAL8),
        avwrap::Rational(1, framesPerSecond), avwrap::Rational(1, 1));
    source->setFrameRate(avwrap::Rational(framesPerSecond, 1));
    auto sink = avwrap::VideoBufferSinkFilter::make(primitive, "out");
    primitive->parse("null", { { "in", source } }, { { "out", sink } });
    primitive->configure();
    auto graph = quillex::FilterGraph::make(primitive);
    auto input = quillex::InputFilter::make(graph, source);
    auto output = quillex::OutputFilter::make(graph, sink);
    graph->setInputs({ input });
    graph->outputs().push_back(output);

    auto format = avwrap::OutputFormat::make(gifPath);
    auto formatStream = avwrap::OutputFormatStream::make(format);
    auto encoder = avwrap::Encoder::make(AV_CODEC_ID_GIF);
    auto file = quillex::OutputFile::make(format);
    auto stream = quillex::OutputFile::Stream::make(formatStream, encoder);
    stream->setFile(file);
    file->setStreams({ stream });
    // Filtering on the session's thread and the bands', encoding on the stage's.
    auto stage = quillex::EncodingStage::make(stream);
    output->setFrameReceivers({ stage });
    stage->setFrameProvider(output);
    stream->setFrameProvider(output);
    stream->configure();
    format->open(gifPath);
    format->writeHeader(avwrap::KeyedMap { { "loop", loop }, { "final_delay", finalDelay } });
    file->markHeaderWritten();

    const auto& buffer = producer.buffer();
    buffer->setFrameReceivers({ bands });
    bands->setFrameProvider(buffer);
    bands->setFrameReceivers({ input });
    input->setFrameProvider(buffer);
    runSession(quillex::Session::make({ buffer }, { stage }, { graph }), producer);
    file->flush();
}

// Runs in the child: both passes of our export.
int ourExport(int frames, const std::string& palette, const std::string& gif)
{
    // What the application does at start-up.
    media::MediaMain::main();
    ourPalettePass(palette, frames);
    ourGIFPass(palette, gif, frames);
    return 0;
}

std::string output(const std::string& side, int frames, const std::string& kind)
{
    return folder() + "/" + kind + "-" + side + "-" + std::to_string(frames) + (kind.ends_with("palette") ? ".png" : ".gif");
}

// One process per pass: the time is their sum, the peak the larger one. The
// outputs are the "palette" and "animation" of that `prefix`.
bench::ChildRun cliTwoPasses(int frames, const std::string& generate, const std::string& use, const std::string& prefix)
{
    std::vector<std::string> common { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };
    auto palette = common;
    palette.insert(palette.end(), { "-framerate", std::to_string(framesPerSecond), "-i", framePattern(frames), "-vf", generate,
                                      "-update", "1", output("cli", frames, prefix + "palette") });
    auto gif = common;
    gif.insert(gif.end(), { "-framerate", std::to_string(framesPerSecond), "-i", framePattern(frames), "-i",
                              output("cli", frames, prefix + "palette"), "-lavfi", "[0:v][1:v] " + use, "-loop", std::to_string(loop),
                              "-final_delay", std::to_string(finalDelay), output("cli", frames, prefix + "animation") });
    auto first = bench::runChild(palette, bench::Capture::standardError);
    if (!first.succeeded)
        return first;
    auto second = bench::runChild(gif, bench::Capture::standardError);
    second.seconds += first.seconds;
    second.peakMiB = std::max(second.peakMiB, first.peakMiB);
    return second;
}

bench::ChildRun cliPasses(int frames)
{
    return cliTwoPasses(frames, paletteFilter, useOptions, "");
}

bench::ChildRun ourPasses(int frames)
{
    return bench::runChild({ bench::ownPath(), "--export", std::to_string(frames), output("ours", frames, "palette"),
                               output("ours", frames, "animation") },
        bench::Capture::standardError);
}

std::map<int, bench::Tally> ours;
std::map<int, bench::Tally> cli;

void exportBesideTheCLI(benchmark::State& state)
{
    const int frames = int(state.range(0));
    makeFramesOnce(frames);
    bench::measureInTurns(
        state, ours[frames], cli[frames], [&] { return ourPasses(frames); }, [&] { return cliPasses(frames); },
        [](const bench::ChildRun&) { return std::string(); });
}

BENCHMARK(exportBesideTheCLI)->Arg(150)->Arg(longest)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The writers' options, as an export with a palette file, bayer dither of scale
// 3, looping forever and a final pause of 1 s sets them.
const std::string writerPaletteFilter = "palettegen=stats_mode=diff:max_colors=256:reserve_transparent=0";
const std::string writerUseOptions = "paletteuse=dither=bayer:bayer_scale=3";

// Decodes the PNG sequence and writes each frame as a 32ARGB sample at n/30 s,
// as the exporter writes what its renderer draws; a frame the writer refuses
// while it is busy is offered again.
void feedWriter(media::Writer& writer, int frames)
{
    // Each sample's picture from a pool, as the exporter's renderer takes them: the
    // writer reads the picture itself, without a copy, until its filters let go of
    // it (the dithering keeps the last one to compare the next with), and only then
    // does the pool hand it out again. One picture written over while the writer
    // still read it would feed it colours it never saw.
    platform::media::Dictionary attributes { { platform::media::kCVPixelBufferWidthKey, width },
        { platform::media::kCVPixelBufferHeightKey, height },
        { platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB } };
    std::shared_ptr<platform::media::PixelBufferPool> pool;
    if (platform::media::PixelBufferPool::create(nullptr, &attributes, pool) != platform::media::kCVReturnSuccess)
        throw std::runtime_error("no pixel buffer pool");
    struct Scaler {
        SwsContext* context = nullptr;
        ~Scaler() { sws_freeContext(context); }
    } scaler;
    std::int64_t index = 0;
    decodeSequence(frames, [&](const std::shared_ptr<avwrap::Frame>& frame) {
        const AVFrame* raw = frame->pointer();
        std::shared_ptr<platform::media::PixelBuffer> pixels;
        if (pool->createPixelBuffer(pixels) != platform::media::kCVReturnSuccess)
            throw std::runtime_error("no pixel buffer");
        platform::media::FormatDescription description;
        platform::media::FormatDescription::createForImageBuffer(pixels.get(), description);
        scaler.context = sws_getCachedContext(scaler.context, raw->width, raw->height, AVPixelFormat(raw->format), width, height,
            AV_PIX_FMT_ARGB, SWS_POINT, nullptr, nullptr, nullptr);
        std::uint8_t* planes[4] = { static_cast<std::uint8_t*>(pixels->baseAddress()) };
        int strides[4] = { int(pixels->bytesPerRow()) };
        sws_scale(scaler.context, raw->data, raw->linesize, 0, raw->height, planes, strides);
        std::shared_ptr<platform::media::SampleBuffer> sample;
        platform::media::SampleBuffer::createReadyWithImageBuffer(pixels, description,
            { platform::media::MediaTime::invalidTime(), platform::media::MediaTime::make(index, framesPerSecond),
                platform::media::MediaTime::invalidTime() },
            sample);
        ++index;
        // A writer still busy with the frame before refuses the next: it is offered
        // again once the input takes frames, as the exporter's write request does.
        const auto refusedSince = std::chrono::steady_clock::now();
        while (!writer.write(sample)) {
            if (media::Writer::isTerminated(writer.state()) || std::chrono::steady_clock::now() - refusedSince > std::chrono::minutes(1))
                throw std::runtime_error("the writer refused frame " + std::to_string(index - 1) + " in state "
                    + std::string(media::Writer::name(writer.state())));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    writer.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!media::Writer::isTerminated(writer.state())) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the writer did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (writer.state() != media::Writer::State::finished)
        throw std::runtime_error("the writer did not finish");
}

// Runs in the child: an export through the writers.
int writersExport(int frames, const std::string& palette, const std::string& gif)
{
    media::MediaMain::main();
    const auto size = media::Configuration::Size::make(width, height);
    const auto pixel = media::Configuration::Pixel::make(avwrap::PixelFormat::argb);
    feedWriter(*media::PaletteWriter::make(palette, { size, pixel, std::nullopt }), frames);
    media::Configuration::GIF options;
    options.repeatCount = -1;
    options.repeatPause = double(finalDelay) / 100;
    options.palette = { 256, media::Configuration::Palette::Mode::global };
    options.dither = media::Dither::bayer;
    options.bayerScale = 3;
    feedWriter(*media::FFmpegGIFWriter::make(gif, palette, { size, pixel, options }), frames);
    return 0;
}

bench::ChildRun cliWriterPasses(int frames)
{
    return cliTwoPasses(frames, writerPaletteFilter, writerUseOptions, "writer-");
}

bench::ChildRun ourWriterPasses(int frames)
{
    return bench::runChild({ bench::ownPath(), "--writers", std::to_string(frames), output("ours", frames, "writer-palette"),
                               output("ours", frames, "writer-animation") },
        bench::Capture::standardError);
}

std::map<int, bench::Tally> oursWriters;
std::map<int, bench::Tally> cliWriters;

void writersBesideTheCLI(benchmark::State& state)
{
    const int frames = int(state.range(0));
    makeFramesOnce(frames);
    bench::measureInTurns(
        state, oursWriters[frames], cliWriters[frames], [&] { return ourWriterPasses(frames); }, [&] { return cliWriterPasses(frames); },
        [](const bench::ChildRun&) { return std::string(); });
}

BENCHMARK(writersBesideTheCLI)->Arg(150)->Arg(longest)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

bool sameBytes(const std::string& first, const std::string& second)
{
    std::ifstream a(first, std::ios::binary);
    std::ifstream b(second, std::ios::binary);
    if (!a || !b)
        return false;
    return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(), std::istreambuf_iterator<char>(b),
        std::istreambuf_iterator<char>());
}

}

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--export") == 0)
        return ourExport(std::atoi(argv[2]), argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "--writers") == 0)
        return writersExport(std::atoi(argv[2]), argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    const bool measured = bench::runBenchmarks();
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    bool identical = true;
    for (int frames : { 150, longest }) {
        const auto& our = ours[frames];
        const auto& their = cli[frames];
        if (!our.runs || !their.runs)
            continue;
        const bool palettes = sameBytes(output("ours", frames, "palette"), output("cli", frames, "palette"));
        const bool gifs = sameBytes(output("ours", frames, "animation"), output("cli", frames, "animation"));
        identical = identical && palettes && gifs;
        std::printf("%d frames %dx%d: ours %.2f s, ffmpeg CLI %.2f s, time ratio %.2f; peak memory ours %.0f MiB, CLI %.0f MiB; "
                    "palette %s, GIF %s\n",
            frames, width, height, our.meanSeconds(), their.meanSeconds(), our.meanSeconds() / their.meanSeconds(), our.peakMiB,
            their.peakMiB, palettes ? "identical" : "DIFFERENT", gifs ? "identical" : "DIFFERENT");
    }
    // The writers stamp frames in centiseconds, the CLI in 1/30 s: their GIFs may
    // differ in timing, so they are compared, not required to match.
    for (int frames : { 150, longest }) {
        const auto& our = oursWriters[frames];
        const auto& their = cliWriters[frames];
        if (!our.runs || !their.runs)
            continue;
        std::printf("writers, %d frames %dx%d: ours %.2f s, ffmpeg CLI %.2f s, time ratio %.2f; peak memory ours %.0f MiB, CLI %.0f MiB; "
                    "palette %s, GIF %s\n",
            frames, width, height, our.meanSeconds(), their.meanSeconds(), our.meanSeconds() / their.meanSeconds(), our.peakMiB,
            their.peakMiB, sameBytes(output("ours", frames, "writer-palette"), output("cli", frames, "writer-palette")) ? "identical" : "different",
            sameBytes(output("ours", frames, "writer-animation"), output("cli", frames, "writer-animation")) ? "identical" : "different");
    }
    bool complete = true;
    // The sessions' line last, as scripts read it.
    for (const auto& [label, our, their] : { std::tuple { "writers ", &oursWriters[longest], &cliWriters[longest] },
             std::tuple { "", &ours[longest], &cli[longest] } }) {
        if (!our->runs || !their->runs) {
            // Not asked for (a --benchmark_filter) or failed.
            std::printf("%sratio nan memory nan\n", label);
            complete = false;
            continue;
        }
        std::printf("%sratio %.2f memory %.2f\n", label, our->meanSeconds() / their->meanSeconds(), our->peakMiB / their->peakMiB);
    }
    return identical && complete ? 0 : 1;
}
