// What the transcoder's locks, signals and mediators cost per frame: a 16×16 fake
// reader pumped into a writer that discards everything, in pull and in push mode,
// beside a loop that hands the same samples to the same kind of writer directly.

#include "Media/Reader/Output.hpp"
#include "Media/Reader/Reader.hpp"
#include "Media/Transcoder/Transcoder.hpp"
#include "Media/Writer/Input.hpp"
#include "Media/Writer/Writer.hpp"

#include "Internal/Extension/SampleBuffer.hpp"
#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelFormat.hpp"

#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int framesPerRun = 2000;

std::vector<media::SampleBufferPtr> makeSamples()
{
    std::vector<media::SampleBufferPtr> samples;
    for (int index = 0; index < framesPerRun; ++index) {
        std::shared_ptr<platform::media::PixelBuffer> pixels;
        platform::media::PixelBuffer::create(16, 16, platform::media::kCVPixelFormatType_32ARGB, nullptr, pixels);
        samples.push_back(internal::CMSampleBuffer::create(pixels, index / 30.0));
    }
    return samples;
}

const std::vector<media::SampleBufferPtr>& samples()
{
    static const auto shared = makeSamples();
    return shared;
}

class PlainOutput final : public media::Output {
public:
    static std::shared_ptr<PlainOutput> make()
    {
        return std::shared_ptr<PlainOutput>(new PlainOutput());
    }

private:
    PlainOutput()
        : Output(Mediator::make(), Source::make(media::OutputSourceInfo::make(platform::graphics::Size { 16, 16 }, 30.0)))
    {
    }
};

// Hands out the shared samples in order, then finishes.
class ListReader final : public media::Reader {
public:
    static std::shared_ptr<ListReader> make()
    {
        auto output = PlainOutput::make();
        auto reader = std::shared_ptr<ListReader>(new ListReader(output));
        reader->initialize();
        std::weak_ptr<ListReader> weak = reader;
        output->mediator()->read = [weak]() -> media::SampleBufferPtr {
            auto self = weak.lock();
            if (!self)
                return nullptr;
            if (self->m_next == samples().size()) {
                self->mediator()->state(State::finished, nullptr);
                return nullptr;
            }
            return samples()[self->m_next++];
        };
        return reader;
    }
    std::string typeName() const override { return "ListReader"; }

private:
    explicit ListReader(std::shared_ptr<PlainOutput> output)
        : Reader(Mediator::make(), Source::make(media::ReaderSourceInfo::make(platform::media::MediaTime::makeWithSeconds(framesPerRun / 30.0, 600))), std::move(output))
    {
    }
    std::size_t m_next = 0;
};

class NullInput final : public media::Input {
public:
    static std::shared_ptr<NullInput> make()
    {
        auto input = std::shared_ptr<NullInput>(new NullInput());
        input->mediator()->write = [](const media::SampleBufferPtr& sample) { return sample != nullptr; };
        return input;
    }
    std::string typeName() const override { return "NullInput"; }

private:
    NullInput() : Input(Mediator::make()) { }
};

// Keeps its mediator's defaults: starts, stops and cancels at once.
class NullWriter final : public media::Writer {
public:
    static std::shared_ptr<NullWriter> make()
    {
        return makeWriter<NullWriter>([](const auto&) { });
    }
    explicit NullWriter(const Making& making) : Writer(making, Mediator::make(), NullInput::make()) { }
    std::string typeName() const override { return "NullWriter"; }
};

void transcode(benchmark::State& state, media::Transcoder::Mode mode)
{
    samples();
    for (auto _ : state) {
        auto transcoder = media::Transcoder::make(ListReader::make(), NullWriter::make(), mode, nullptr, nullptr);
        auto done = platform::foundation::Semaphore::make();
        auto subscription = transcoder->reactiveState()->signal().observeCompleted([done] { done->signal(); });
        transcoder->start();
        done->wait();
        if (transcoder->state() != media::Transcoder::State::finished)
            state.SkipWithError("transcoder did not finish");
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
}

void BM_TranscoderPull(benchmark::State& state) { transcode(state, media::Transcoder::Mode::pull); }
void BM_TranscoderPush(benchmark::State& state) { transcode(state, media::Transcoder::Mode::push); }

// The reference: the same samples, read from the same reader and handed straight to
// the same writer on the calling thread.
void BM_DirectWrites(benchmark::State& state)
{
    samples();
    for (auto _ : state) {
        auto reader = ListReader::make();
        auto writer = NullWriter::make();
        writer->start();
        while (auto sample = reader->read())
            writer->write(sample);
        writer->stop();
        benchmark::DoNotOptimize(writer->state());
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
}

BENCHMARK(BM_DirectWrites)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TranscoderPull)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TranscoderPush)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the usual table, then each transcoder run against the direct loop.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                m_perFrameNanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() * 1000.0 / framesPerRun;
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto reference = m_perFrameNanoseconds.find("BM_DirectWrites/real_time");
        if (reference == m_perFrameNanoseconds.end())
            return;
        std::printf("\nper frame: direct %.0f ns\n", reference->second);
        for (const auto& [name, nanoseconds] : m_perFrameNanoseconds)
            if (name != reference->first)
                std::printf("%s: %.0f ns per frame, %.2fx the direct loop\n", name.c_str(), nanoseconds, nanoseconds / reference->second);
    }

private:
    std::map<std::string, double> m_perFrameNanoseconds;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    const bool measured = bench::runBenchmarks(&reporter);
    benchmark::Shutdown();
    // A pair that failed has no figures to show.
    if (!measured)
        return 1;
    return 0;
}
