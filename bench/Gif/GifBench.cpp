// GIF throughput of the transcoding sessions beside the ffmpeg CLI, in one run:
// 300 frames of 1280×720 screen-like content (a PNG sequence made once in the
// build tree) go through a palette pass (palettegen → PNG) and a GIF pass
// (paletteuse against that palette → GIF muxer with "loop" and "final_delay"),
// once by our sessions and once by `ffmpeg` with the same filters and options.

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
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int frameCount = 300;
constexpr int width = 1280;
constexpr int height = 720;
const std::string paletteFilter = "palettegen=max_colors=256:stats_mode=full:reserve_transparent=0";
const std::string useOptions = "paletteuse=dither=bayer:bayer_scale=3:diff_mode=rectangle";
constexpr std::int64_t loop = 0;
constexpr std::int64_t finalDelay = 100;
// Frames the producer keeps queued ahead of the session: bounded, so memory
// does not grow with the number of frames.
constexpr std::size_t queueDepth = 6;

std::string folder() { return std::string(TAVRO_BENCH_DIR) + "/data"; }
std::string framePattern() { return folder() + "/frame-%03d.png"; }

int run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Flat windows on a light desktop with a grid of "text" lines, and a small
// video window moving across: mostly still, a few hundred colours, like a screen.
void makeFramesOnce()
{
    auto last = folder() + "/frame-300.png";
    if (std::filesystem::exists(last))
        return;
    std::filesystem::create_directories(folder());
    std::string graph = "color=c=0xececec:s=1280x720:r=30,drawgrid=w=1280:h=18:t=1:c=0xc8c8c8,"
                        "drawbox=x=40:y=40:w=560:h=420:c=white:t=fill,drawbox=x=680:y=120:w=520:h=500:c=0x2060c0:t=fill,"
                        "drawbox=x=0:y=0:w=1280:h=28:c=0x303030:t=fill[desk];"
                        "testsrc2=s=320x180:r=30[video];[desk][video]overlay=x='80+mod(n*4,800)':y=300:eval=frame";
    int status = run({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
        std::to_string(frameCount), "-start_number", "1", framePattern() });
    if (status != 0)
        throw std::runtime_error("could not generate the frames");
}

struct Node {
    std::shared_ptr<quillex::FilterGraph> graph;
    std::shared_ptr<quillex::InputFilter> input;
};

// Decodes the PNG sequence on the calling thread and pushes the frames into
// the buffer as a writer's input would, keeping at most `queueDepth` queued.
void produce(quillex::FrameBuffer& buffer)
{
    auto format = avwrap::InputFormat::make(framePattern());
    const auto& stream = format->streams().at(0);
    auto decoder = avwrap::Decoder::make(*stream);
    decoder->pointer()->thread_count = 0;
    decoder->open();
    std::int64_t index = 0;
    auto pushDecoded = [&] {
        for (;;) {
            auto frame = decoder->receive();
            if (!frame.isSuccess())
                return;
            while (buffer.frames().size() >= queueDepth)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            frame.value()->setPts(index * 3);
            ++index;
            buffer.push(frame.value());
        }
    };
    for (;;) {
        auto packet = format->read();
        if (!packet.isSuccess())
            break;
        decoder->send(packet.value());
        pushDecoded();
    }
    decoder->flush();
    pushDecoded();
    buffer.finish();
}

// The pixel format the PNG decoder gives for the frames.
avwrap::PixelFormat framePixelFormat()
{
    auto format = avwrap::InputFormat::make(framePattern());
    return avwrap::PixelFormat(format->streams().at(0)->codecParameters()->format);
}

void runSession(const std::shared_ptr<quillex::Session>& session, const std::shared_ptr<quillex::FrameBuffer>& buffer)
{
    session->start();
    produce(*buffer);
    while (!quillex::isTerminated(session->state()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (session->state() != quillex::Session::State::finished)
        throw std::runtime_error("session did not finish");
}

void ourPalettePass(const std::string& palettePath)
{
    auto primitive = avwrap::FilterGraph::make();
    auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, framePixelFormat(), avwrap::Rational(1, 100),
        avwrap::Rational(1, 1));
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
    auto buffer = quillex::FrameBuffer::make();
    buffer->setFrameReceivers({ input });
    input->setFrameProvider(buffer);
    runSession(quillex::Session::make({ buffer }, { stream }, { graph }), buffer);
    file->flush();
}

void ourGIFPass(const std::string& palettePath, const std::string& gifPath)
{
    auto paletteFormat = avwrap::InputFormat::make(palettePath);
    auto decoder = avwrap::Decoder::make(*paletteFormat->streams().at(0));
    decoder->setFrameRate(paletteFormat->streams()[0]->guessFrameRate());
    decoder->open();
    auto paletteFile = quillex::InputFile::make(paletteFormat);
    auto paletteStream = quillex::InputFile::Stream::make(paletteFormat->streams()[0], decoder);
    paletteStream->setFile(paletteFile);
    paletteFile->setStreams({ paletteStream });

    auto primitive = avwrap::FilterGraph::make();
    auto paletteSource = avwrap::BufferSourceFilter::construct(primitive, "palette", *decoder);
    auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, framePixelFormat(), avwrap::Rational(1, 100),
        avwrap::Rational(1, 1));
    auto sink = avwrap::VideoBufferSinkFilter::make(primitive, "out");
    primitive->parse("[in][palette] " + useOptions, { { "in", source }, { "palette", paletteSource } }, { { "out", sink } });
    primitive->configure();
    auto graph = quillex::FilterGraph::make(primitive);
    auto input = quillex::InputFilter::make(graph, source);
    auto paletteInput = quillex::InputFilter::make(graph, paletteSource);
    auto output = quillex::OutputFilter::make(graph, sink);
    graph->setInputs({ input, paletteInput });
    graph->outputs().push_back(output);

    auto format = avwrap::OutputFormat::make(gifPath);
    auto formatStream = avwrap::OutputFormatStream::make(format);
    auto encoder = avwrap::Encoder::make(AV_CODEC_ID_GIF);
    auto file = quillex::OutputFile::make(format);
    auto stream = quillex::OutputFile::Stream::make(formatStream, encoder);
    stream->setFile(file);
    file->setStreams({ stream });
    output->setFrameReceivers({ stream });
    stream->setFrameProvider(output);
    stream->configure();
    format->open(gifPath);
    format->writeHeader(avwrap::KeyedMap { { "loop", loop }, { "final_delay", finalDelay } });
    file->markHeaderWritten();

    auto buffer = quillex::FrameBuffer::make();
    buffer->setFrameReceivers({ input });
    input->setFrameProvider(buffer);
    paletteStream->setFrameReceivers({ paletteInput });
    paletteInput->setFrameProvider(paletteStream);
    runSession(quillex::Session::make({ buffer, paletteStream }, { stream }, { graph }), buffer);
    file->flush();
}

void cliPasses(const std::string& palettePath, const std::string& gifPath)
{
    std::vector<std::string> common { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };
    auto palette = common;
    palette.insert(palette.end(), { "-framerate", "30", "-i", framePattern(), "-vf", paletteFilter, "-update", "1", palettePath });
    auto gif = common;
    gif.insert(gif.end(), { "-framerate", "30", "-i", framePattern(), "-i", palettePath, "-lavfi", "[0:v][1:v] " + useOptions, "-loop",
        std::to_string(loop), "-final_delay", std::to_string(finalDelay), gifPath });
    if (run(palette) != 0 || run(gif) != 0)
        throw std::runtime_error("ffmpeg failed");
}

double ourSeconds = 0;
double cliSeconds = 0;

template<typename Passes>
void measure(benchmark::State& state, const std::string& tag, double& total, Passes passes)
{
    makeFramesOnce();
    auto palette = folder() + "/palette-" + tag + ".png";
    auto gif = folder() + "/animation-" + tag + ".gif";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        passes(palette, gif);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frameCount) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_OurSessions(benchmark::State& state)
{
    avwrap::Log::defaultInstance()->setLevel(avwrap::Log::Level::error);
    measure(state, "ours", ourSeconds, [](const std::string& palette, const std::string& gif) {
        ourPalettePass(palette);
        ourGIFPass(palette, gif);
    });
}

void BM_FFmpegCLI(benchmark::State& state)
{
    measure(state, "cli", cliSeconds, cliPasses);
}

BENCHMARK(BM_OurSessions)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegCLI)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ourSeconds > 0 && cliSeconds > 0) {
        std::printf("palette + GIF passes of %d frames %dx%d: ours %.1f frames/s, ffmpeg CLI %.1f frames/s; our time / CLI time = %.2f\n",
            frameCount, width, height, 3 * frameCount / ourSeconds, 3 * frameCount / cliSeconds, ourSeconds / cliSeconds);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of this process: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}
