#pragma once

#include "Studio/Studio/Tapable.hpp"

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"

#include <memory>
#include <utility>

namespace studio {

// One unit of asynchronous rendering or preview work. The request owns the status
// of the work and publishes each change; a subclass's `operate()` does the work on
// the thread of the `RequestOperation` that runs it.
//
// Any thread. The status is one cell under the request's own plain lock; hooks and
// signal events run after the store, outside the lock, on the thread that changed it.
//
// Made through `adopt()` (subclasses' `make`): releasing the last reference cancels
// a request that has not ended, and the subclass's `didCancel()` runs while the
// object is still whole, which a base destructor could not do.
class Request : public sturdel::Identifiable, public Tapable, public std::enable_shared_from_this<Request> {
public:
    enum class Status { pending, processing, finished, cancelled };
    using StatusSignal = platform::reactive::Signal<Status, platform::reactive::NoError>;
    using EventSignal = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>;

    static bool isTerminated(Status status) { return status == Status::finished || status == Status::cancelled; }
    static bool isProcessable(Status status) { return status == Status::pending || status == Status::processing; }

    // A plain request, whose `operate()` does nothing.
    static std::shared_ptr<Request> make() { return adopt(new Request()); }

    virtual ~Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    Status status() const;
    // The status moves only along pending → processing → finished or cancelled, and
    // from pending straight to cancelled, or to finished when the result is known at once. An allowed change is stored, runs `didFinish()` or
    // `didCancel()`, sends the status and, for a terminal one, completes the status
    // signal, and answers true; any other request changes nothing and answers false.
    bool setStatus(Status status);
    static bool isAllowed(Status from, Status to);

    bool isPending() const { return status() == Status::pending; }
    bool isProcessing() const { return status() == Status::processing; }
    bool isFinished() const { return status() == Status::finished; }
    bool isCancelled() const { return status() == Status::cancelled; }

    // Pending or processing becomes cancelled; a terminal status is left alone.
    void cancel();
    // Blocks until the request has ended; at once when it already has. Never from
    // the thread that must end it.
    std::shared_ptr<Request> wait();

    virtual void start() { }
    virtual void operate() { }

    // The reactive members. Signals, not producers: a late observer misses earlier
    // changes. All complete with the status signal.
    struct Reactive {
        std::shared_ptr<bindle::PropertyProxy<Request, Status>> status;
        EventSignal didStart;
        EventSignal didFinish;
        EventSignal didCancel;
    };
    Reactive reactive();
    const StatusSignal& statusSignal() const { return m_pipe.output; }

protected:
    Request();

    virtual void didStart() { }
    virtual void didFinish() { }
    virtual void didCancel() { }

    template<typename Subclass>
    static std::shared_ptr<Subclass> adopt(Subclass* request)
    {
        return std::shared_ptr<Subclass>(request, [](Subclass* released) {
            released->cancel();
            delete released;
        });
    }

private:
    struct State : sturdel::Synchronized<State> {
        sturdel::Atomic<Status> status { Status::pending, lock() };
    };

    EventSignal event(Status status) const;

    State m_synchronized;
    StatusSignal::Pipe m_pipe;
};

}
