#include "Studio/Studio/Request.hpp"
#include "Studio/Studio/RequestOperation.hpp"

#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using platform::foundation::OperationQueue;
using platform::foundation::QualityOfService;
using platform::foundation::QueuePriority;
using platform::reactive::Unit;
using Status = Request::Status;

// Counts its hooks and its work; `operate()` runs the test's block when given one.
class CountingRequest final : public Request {
public:
    static std::shared_ptr<CountingRequest> make(std::function<void(CountingRequest&)> work = {})
    {
        return adopt(new CountingRequest(std::move(work)));
    }

    void operate() override
    {
        ++operated;
        if (m_work)
            m_work(*this);
    }

    std::atomic<int> operated = 0;
    std::atomic<int> finishes = 0;
    std::shared_ptr<std::atomic<int>> cancels = std::make_shared<std::atomic<int>>(0);

protected:
    void didFinish() override { ++finishes; }
    void didCancel() override { ++*cancels; }

private:
    explicit CountingRequest(std::function<void(CountingRequest&)> work) : m_work(std::move(work)) { }
    std::function<void(CountingRequest&)> m_work;
};

struct Recorder {
    std::mutex mutex;
    std::vector<std::string> events;

    void record(std::string event)
    {
        std::lock_guard guard(mutex);
        events.push_back(std::move(event));
    }

    void attach(const Request::StatusSignal& signal)
    {
        signal.observe(platform::reactive::Handlers<Status, platform::reactive::NoError> {
            .value = [this](Status status) {
                const char* names[] = { "pending", "processing", "finished", "cancelled" };
                record(names[int(status)]);
            },
            .completed = [this] { record("completed"); },
            .interrupted = [this] { record("interrupted"); },
        });
    }
};

TEST(Request, ANewRequestIsPendingAndProcessable)
{
    auto request = CountingRequest::make();
    EXPECT_TRUE(request->isPending());
    EXPECT_FALSE(request->isProcessing() || request->isFinished() || request->isCancelled());
    EXPECT_FALSE(Request::isTerminated(request->status()));
    EXPECT_TRUE(Request::isProcessable(request->status()));
    EXPECT_EQ(request->reactive().status->value(), Status::pending);
    const std::pair<Status, std::pair<bool, bool>> table[] = {
        { Status::pending, { false, true } },
        { Status::processing, { false, true } },
        { Status::finished, { true, false } },
        { Status::cancelled, { true, false } },
    };
    for (const auto& [status, flags] : table) {
        EXPECT_EQ(Request::isTerminated(status), flags.first);
        EXPECT_EQ(Request::isProcessable(status), flags.second);
    }
}

TEST(Request, CancelRunsTheHookThenSendsAndCompletesOnce)
{
    auto request = CountingRequest::make();
    Recorder recorder;
    recorder.attach(request->statusSignal());
    int didCancel = 0;
    request->reactive().didCancel.observeValues([&](const Unit&) {
        EXPECT_EQ(*request->cancels, 1); // the hook ran first
        ++didCancel;
    });
    request->setStatus(Status::pending); // equal: nothing at all
    request->cancel();
    request->cancel();
    EXPECT_EQ(*request->cancels, 1);
    EXPECT_EQ(didCancel, 1);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "cancelled", "completed" }));
}

TEST(Request, CancelOfAFinishedRequestSendsNothing)
{
    auto request = CountingRequest::make();
    request->setStatus(Status::finished);
    EXPECT_EQ(request->finishes, 1);
    Recorder recorder;
    recorder.attach(request->statusSignal());
    request->cancel();
    EXPECT_TRUE(request->isFinished());
    EXPECT_EQ(*request->cancels, 0);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "interrupted" })); // attached after the end
}

TEST(Request, ReleasingAPendingRequestCancelsItThroughItsOwnHook)
{
    auto request = CountingRequest::make();
    auto cancels = request->cancels;
    Recorder recorder;
    recorder.attach(request->statusSignal());
    request.reset();
    EXPECT_EQ(*cancels, 1);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "cancelled", "completed" }));
}

TEST(Request, WaitReturnsAtOnceWhenEndedAndOtherwiseWhenAnotherThreadEndsIt)
{
    auto ended = CountingRequest::make();
    ended->cancel();
    EXPECT_EQ(ended->wait().get(), ended.get());

    for (Status end : { Status::finished, Status::cancelled }) {
        auto request = CountingRequest::make();
        std::atomic<bool> returned = false;
        std::thread waiter([&] {
            request->wait();
            returned = true;
        });
        request->setStatus(Status::processing);
        EXPECT_FALSE(returned.load());
        request->setStatus(end);
        waiter.join();
        EXPECT_TRUE(returned.load());
    }
}

TEST(RequestOperation, RunsTheRequestThroughProcessingToFinished)
{
    auto request = CountingRequest::make();
    Recorder recorder;
    recorder.attach(request->statusSignal());
    int started = 0;
    request->reactive().didStart.observeValues([&](const Unit&) { ++started; });
    auto queue = OperationQueue::make();
    queue->addOperation(RequestOperation::make(request));
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(request->operated, 1);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(request->isFinished());
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "processing", "finished", "completed" }));
}

TEST(RequestOperation, ARequestThatCancelsItselfStaysCancelled)
{
    auto request = CountingRequest::make([](CountingRequest& self) { self.setStatus(Status::cancelled); });
    auto operation = RequestOperation::make(request);
    auto queue = OperationQueue::make();
    queue->addOperation(operation);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(request->isCancelled());
    EXPECT_EQ(request->finishes, 0);
    EXPECT_TRUE(operation->isFinished());
}

TEST(RequestOperation, CancellationIsTiedBothWays)
{
    auto queue = OperationQueue::make();
    queue->setSuspended(true);

    // The request cancelled before the queue reaches it: never operated.
    auto first = CountingRequest::make();
    auto firstOperation = RequestOperation::make(first);
    queue->addOperation(firstOperation);
    first->cancel();
    EXPECT_TRUE(firstOperation->isCancelled());

    // The queued operation cancelled: its pending request ends cancelled.
    auto second = CountingRequest::make();
    auto secondOperation = RequestOperation::make(second);
    queue->addOperation(secondOperation);
    secondOperation->cancel();
    EXPECT_TRUE(second->isCancelled());
    EXPECT_EQ(*second->cancels, 1);

    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(first->operated, 0);
    EXPECT_EQ(second->operated, 0);

    // An operation whose request already finished leaves the request alone.
    auto done = CountingRequest::make();
    auto doneOperation = RequestOperation::make(done);
    done->setStatus(Status::finished);
    doneOperation->cancel();
    EXPECT_TRUE(done->isFinished());
    EXPECT_EQ(*done->cancels, 0);
}

TEST(Request, OnlyTheAllowedTransitionsChangeTheStatus)
{
    const Status all[] = { Status::pending, Status::processing, Status::finished, Status::cancelled };
    auto allowed = [](Status from, Status to) {
        return (from == Status::pending && to != Status::pending) || (from == Status::processing && Request::isTerminated(to));
    };
    for (Status from : all) {
        for (Status to : all) {
            SCOPED_TRACE(std::to_string(int(from)) + " to " + std::to_string(int(to)));
            auto request = CountingRequest::make();
            if (from != Status::pending) {
                if (from == Status::cancelled)
                    request->cancel();
                else {
                    request->setStatus(Status::processing);
                    request->setStatus(from);
                }
            }
            ASSERT_EQ(request->status(), from);
            EXPECT_EQ(Request::isAllowed(from, to), allowed(from, to));
            EXPECT_EQ(request->setStatus(to), allowed(from, to));
            EXPECT_EQ(request->status(), allowed(from, to) ? to : from);
            EXPECT_LE(request->finishes + *request->cancels, 1);
        }
    }
}

// Workers run requests while another thread cancels them at random: cancelled work
// never starts, nothing ends twice, and every request runs exactly one end hook.
TEST(RequestOperation, CancellingAtRandomWhileWorkersRunEndsEachRequestOnce)
{
    constexpr int count = 50000;
    struct Outcome {
        std::atomic<int> processingSent = 0;
        std::atomic<int> operatedBeforeProcessing = 0;
    };
    std::vector<Outcome> outcomes(count);
    std::vector<std::shared_ptr<CountingRequest>> requests;
    requests.reserve(count);
    for (int index = 0; index < count; ++index) {
        auto& outcome = outcomes[std::size_t(index)];
        auto request = CountingRequest::make([&outcome](CountingRequest&) {
            // The work starts only after the request became processing.
            if (outcome.processingSent.load() != 1)
                ++outcome.operatedBeforeProcessing;
        });
        request->reactive().didStart.observeValues([&outcome](const Unit&) { ++outcome.processingSent; });
        requests.push_back(std::move(request));
    }

    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(4);
    std::atomic<bool> stop = false;
    std::thread canceller([&] {
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        while (!stop.load()) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            requests[std::size_t(state % count)]->cancel();
            std::this_thread::yield();
        }
    });
    // In batches: the queue stays short, as the renderer's does.
    for (std::size_t first = 0; first < requests.size(); first += 500) {
        for (std::size_t index = first; index < std::min(requests.size(), first + 500); ++index)
            queue->addOperation(RequestOperation::make(requests[index]));
        queue->waitUntilAllOperationsAreFinished();
    }
    stop = true;
    canceller.join();

    int cancelledWork = 0, finishedAfterCancel = 0, hooksOtherThanOne = 0, cancelled = 0;
    for (int index = 0; index < count; ++index) {
        const auto& request = *requests[std::size_t(index)];
        const auto& outcome = outcomes[std::size_t(index)];
        const int hooks = request.finishes + *request.cancels;
        if (hooks != 1)
            ++hooksOtherThanOne;
        if (request.operated > 0 && (outcome.processingSent != 1 || outcome.operatedBeforeProcessing > 0))
            ++cancelledWork;
        if (*request.cancels > 0 && (request.finishes > 0 || request.isFinished()))
            ++finishedAfterCancel;
        if (request.isCancelled())
            ++cancelled;
        EXPECT_TRUE(Request::isTerminated(request.status()));
    }
    EXPECT_EQ(cancelledWork, 0);
    EXPECT_EQ(finishedAfterCancel, 0);
    EXPECT_EQ(hooksOtherThanOne, 0);
    // The race was run: some requests were cancelled, some finished.
    EXPECT_GT(cancelled, 0);
    EXPECT_LT(cancelled, count);
}

TEST(RequestOperation, ImportanceSetsPriorityAndQualityOfService)
{
    struct Case {
        Importance importance;
        QueuePriority priority;
        QualityOfService quality;
    };
    const Case cases[] = {
        { Importance::normal, QueuePriority::normal, QualityOfService::defaultClass },
        { Importance::low, QueuePriority::low, QualityOfService::defaultClass },
        { Importance::high, QueuePriority::high, QualityOfService::userInitiated },
        { Importance::veryHigh, QueuePriority::veryHigh, QualityOfService::userInteractive },
    };
    for (const auto& row : cases) {
        auto operation = RequestOperation::make(CountingRequest::make(), row.importance);
        EXPECT_EQ(operation->queuePriority(), row.priority);
        EXPECT_EQ(operation->qualityOfService(), row.quality);
    }
}

TEST(RequestOperation, ConcurrentCancelsRunTheHookOnce)
{
    for (int round = 0; round < 200; ++round) {
        auto request = CountingRequest::make();
        auto operation = RequestOperation::make(request);
        std::thread a([&] { request->cancel(); });
        std::thread b([&] { operation->cancel(); });
        a.join();
        b.join();
        EXPECT_EQ(*request->cancels, 1);
        EXPECT_TRUE(operation->isCancelled());
    }
}

}}
