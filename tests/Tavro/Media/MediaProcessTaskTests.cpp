#include "Tavro/Media/Media.Task.Process.hpp"
#include "Tavro/Media/MediaTaskFixture.hpp"

#include "Media/Provider/Provider.Importer.Video.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/Wait.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <barrier>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::reactive::Handlers;
using platform::reactive::NoError;
using tavro::MediaProcessTask;
using tavrotest::ManualMediaTask;
using State = internal::Task::State;
using ProviderState = media::Provider::State;

using MediaTaskProcess = tavrotest::MediaTaskTest;

// A provider the test moves through its states; its start and cancel report at once,
// as a provider must, and note where and how often they ran.
class TestProvider final : public media::URLProvider {
public:
    static std::shared_ptr<TestProvider> make(std::filesystem::path url = "/tmp/provided.mov")
    {
        std::shared_ptr<TestProvider> provider(new TestProvider(std::move(url)));
        provider->initialize();
        std::weak_ptr<TestProvider> weak = provider;
        provider->mediator()->start = [weak] {
            if (auto self = weak.lock()) {
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                {
                    std::lock_guard guard(self->m_mutex);
                    self->m_startThread = name;
                }
                ++self->starts;
                self->report(ProviderState::providing);
            }
        };
        provider->mediator()->cancel = [weak] {
            if (auto self = weak.lock()) {
                ++self->cancels;
                if (!self->ignoresCancel)
                    self->report(ProviderState::cancelled);
            }
        };
        provider->mediator()->cleanup = [weak] {
            if (auto self = weak.lock())
                ++self->cleanups;
        };
        return provider;
    }

    std::string typeName() const override { return "TestProvider"; }

    void report(ProviderState state, std::exception_ptr error = nullptr) { mediator()->state(state, std::move(error)); }
    void reportProgress(std::optional<double> progress) { mediator()->progress(progress); }
    std::string startThread() const
    {
        std::lock_guard guard(m_mutex);
        return m_startThread;
    }

    std::atomic<int> starts { 0 };
    std::atomic<int> cancels { 0 };
    std::atomic<int> cleanups { 0 };
    // A provider that goes on when told to stop: the provider base then fails it.
    std::atomic<bool> ignoresCancel { false };

private:
    explicit TestProvider(std::filesystem::path url) : URLProvider(std::move(url), Mediator::make()) { }

    mutable std::mutex m_mutex;
    std::string m_startThread;
};

// Every state and the completion the task sends, from any thread.
struct StateLog {
    explicit StateLog(const internal::Task& task)
    {
        observation = task.stateSignal().observe(Handlers<State, NoError> {
            .value = [this](const State& state) {
                std::lock_guard guard(mutex);
                states.push_back(state);
            },
            .completed = [this] { ++completions; },
        });
    }
    std::vector<State> sent()
    {
        std::lock_guard guard(mutex);
        return states;
    }

    std::mutex mutex;
    std::vector<State> states;
    std::atomic<int> completions { 0 };
    platform::reactive::DisposablePtr observation;
};

struct Failure final : std::runtime_error {
    Failure() : std::runtime_error("disk full") { }
};

TEST_F(MediaTaskProcess, ProviderAlreadyProvidingMakesTheTaskRunningAndQueuesNothing)
{
    auto provider = TestProvider::make("/tmp/recording.mov");
    provider->start();
    queue->setSuspended(true);
    auto task = MediaProcessTask::make(provider, queueing());
    EXPECT_EQ(task->state(), State::running);
    EXPECT_EQ(task->url(), "/tmp/recording.mov");
    task->start();
    EXPECT_EQ(queue->operationCount(), 0u);
    EXPECT_EQ(task->state(), State::running);
    provider->report(ProviderState::finished);
    EXPECT_EQ(task->state(), State::finished);
}

TEST_F(MediaTaskProcess, ReadyProviderStartsFromAnOperationThreadAfterTheTaskRuns)
{
    auto provider = TestProvider::make();
    queue->setSuspended(true);
    auto task = MediaProcessTask::make(provider, queueing());
    EXPECT_EQ(task->state(), State::ready);
    task->start();
    task->start();
    EXPECT_EQ(task->state(), State::running);
    EXPECT_EQ(provider->starts, 0);
    EXPECT_EQ(queue->operationCount(), 1u) << "a second start queues nothing";

    queue->setSuspended(false);
    ASSERT_TRUE(support::waitUntil([&] { return provider->starts == 1; }));
    EXPECT_EQ(provider->startThread(), "tavro-operation");
    provider->reportProgress(0.5);
    provider->report(ProviderState::finished);
    EXPECT_EQ(task->state(), State::finished);
    EXPECT_EQ(task->progress(), 0.5);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(provider->starts, 1);
}

TEST_F(MediaTaskProcess, CancelWhileWaitingCancelsTheProviderAndStartsNothing)
{
    auto blocker = ManualMediaTask::make(queueing(), "Test.Blocker");
    blocker->start();
    ASSERT_TRUE(support::waitUntil([&] { return blocker->blockRuns == 1; }));

    auto provider = TestProvider::make();
    auto task = MediaProcessTask::make(provider, queueing());
    task->start();
    task->cancel();
    EXPECT_EQ(task->state(), State::cancelled);
    EXPECT_EQ(provider->cancels, 1);
    EXPECT_EQ(provider->state(), ProviderState::cancelled);
    task->start();
    task->cancel();
    EXPECT_EQ(provider->cancels, 1);

    blocker->finish();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(provider->starts, 0);
    for (const auto& line : messages())
        EXPECT_EQ(line.find("MediaProcessTask"), std::string::npos) << line;
}

TEST_F(MediaTaskProcess, CancelOfAnEndedTaskLeavesTheProviderAlone)
{
    auto provider = TestProvider::make();
    provider->start();
    auto task = MediaProcessTask::make(provider, queueing());
    provider->report(ProviderState::finished);
    task->cancel();
    EXPECT_EQ(task->state(), State::finished);
    EXPECT_EQ(provider->cancels, 0);
}

TEST_F(MediaTaskProcess, ProviderReportAfterTheTaskEndedIsDropped)
{
    auto provider = TestProvider::make();
    provider->start();
    provider->ignoresCancel = true;
    auto task = MediaProcessTask::make(provider, queueing());
    StateLog log(*task);
    task->cancel();
    EXPECT_EQ(provider->state(), ProviderState::failed);
    EXPECT_EQ(task->state(), State::cancelled);
    EXPECT_FALSE(task->error());
    EXPECT_EQ(log.sent(), std::vector {State::cancelled});
    const auto lines = messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[DEBUG] Dropped late failure report of Tavro.MediaProcessTask in cancelled state"), lines.end());
}

TEST_F(MediaTaskProcess, ProgressFollowsTheProviderWithNoneAsZero)
{
    auto provider = TestProvider::make();
    auto task = MediaProcessTask::make(provider, queueing());
    std::vector<double> sent;
    auto observation = task->progressSignal().observeValues([&](const double& progress) { sent.push_back(progress); });
    provider->reportProgress(0.3);
    EXPECT_EQ(task->progress(), 0.3);
    provider->reportProgress(std::nullopt);
    EXPECT_EQ(task->progress(), 0.0);
    EXPECT_EQ(sent, (std::vector {0.3, 0.0}));
}

TEST_F(MediaTaskProcess, ProviderEndsBecomeTaskEnds)
{
    struct Case {
        const char* name;
        ProviderState end;
        std::exception_ptr error;
        State expected;
        bool providerFailed;
    };
    const auto diskFull = std::make_exception_ptr(Failure());
    const Case cases[] = {
        {"finished", ProviderState::finished, nullptr, State::finished, false},
        {"cancelled", ProviderState::cancelled, nullptr, State::cancelled, false},
        {"failed with an error", ProviderState::failed, diskFull, State::failed, false},
        {"failed without one", ProviderState::failed, nullptr, State::failed, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto provider = TestProvider::make();
        provider->start();
        auto task = MediaProcessTask::make(provider, queueing());
        StateLog log(*task);
        provider->report(test.end, test.error);
        EXPECT_EQ(task->state(), test.expected);
        EXPECT_EQ(log.sent(), std::vector {test.expected});
        EXPECT_EQ(log.completions, 1);
        if (test.expected != State::failed) {
            EXPECT_FALSE(task->error());
        } else if (test.providerFailed) {
            try {
                std::rethrow_exception(task->error());
            } catch (const MediaProcessTask::Error& error) {
                EXPECT_EQ(error.kind(), MediaProcessTask::Error::Kind::providerFailed);
            } catch (...) {
                ADD_FAILURE() << "another error";
            }
        } else {
            EXPECT_EQ(task->error(), diskFull);
        }
    }
}

TEST_F(MediaTaskProcess, ProviderThatEndedBeforeTheTaskWasMadeEndsIt)
{
    auto provider = TestProvider::make();
    provider->start();
    provider->reportProgress(1.0);
    provider->report(ProviderState::finished);
    auto task = MediaProcessTask::make(provider, queueing());
    EXPECT_EQ(task->state(), State::finished);
    EXPECT_EQ(task->progress(), 1.0);
}

TEST_F(MediaTaskProcess, TaskEndedBeforeItsEndIsObservedRunsNoBlock)
{
    observationHook = [](tavro::MediaTask& task) { task.cancel(); };
    auto provider = TestProvider::make();
    auto task = MediaProcessTask::make(provider, queueing());
    task->start();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(task->state(), State::cancelled);
    EXPECT_EQ(provider->starts, 0);
    EXPECT_EQ(messages(), std::vector<std::string> {"[ERROR] Failed to queue task: cannot observe completion of Tavro.MediaProcessTask"});
}

TEST_F(MediaTaskProcess, ProviderFinishRacingCancelEndsTheTaskOnce)
{
    constexpr int rounds = 1000;
    std::shared_ptr<TestProvider> provider;
    std::shared_ptr<MediaProcessTask> task;
    // Each round: the test sets up, then both threads go at once, then the test looks.
    std::barrier sync(3);
    auto racer = [&](bool finishes) {
        for (int round = 0; round < rounds; ++round) {
            sync.arrive_and_wait();
            if (finishes)
                provider->report(ProviderState::finished);
            else
                task->cancel();
            sync.arrive_and_wait();
        }
    };
    std::jthread finisher(racer, true);
    std::jthread canceller(racer, false);
    for (int round = 0; round < rounds; ++round) {
        provider = TestProvider::make();
        provider->start();
        task = MediaProcessTask::make(provider, queueing());
        StateLog log(*task);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        const auto sent = log.sent();
        EXPECT_EQ(sent.size(), 1u) << "round " << round;
        EXPECT_TRUE(!sent.empty() && internal::Task::isTerminated(sent.front()) && sent.front() == task->state()) << "round " << round;
        EXPECT_EQ(log.completions, 1) << "round " << round;
    }
}

TEST_F(MediaTaskProcess, ImportedMovieIsProvidedAndCleanedUp)
{
    support::TemporaryDirectory folder;
    const std::string source = folder.file("source.mp4");
    ASSERT_TRUE(support::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "libx264", source}));
    const std::string destination = folder.file("imported.mp4");

    auto task = MediaProcessTask::make(media::VideoImporterProvider::make(source, destination));
    StateLog log(*task);
    EXPECT_EQ(task->state(), State::ready);
    EXPECT_EQ(task->url(), destination);
    task->start();
    ASSERT_TRUE(support::waitUntil([&] { return log.completions == 1; }, 2min));
    EXPECT_EQ(log.sent(), (std::vector {State::running, State::finished}));
    EXPECT_EQ(task->progress(), 1.0);

    auto bytes = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    EXPECT_EQ(bytes(destination), bytes(source));
    task->cleanup();
    EXPECT_FALSE(std::filesystem::exists(destination));
}

}}
