#pragma once

#include "Studio/Studio/Importance.hpp"
#include "Studio/Studio/Request.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Platform/Foundation/Operation.hpp"

#include <memory>

namespace platform::foundation {
class OperationQueue;
}

namespace studio {

// The operation that runs one request on an operation queue: moves it to
// processing, calls `operate()`, and finishes it unless it ended otherwise.
// Cancellation is tied both ways: cancelling either cancels the other, on the
// cancelling thread, each side checking the other's state first.
class RequestOperation final : public platform::foundation::Operation {
public:
    static std::shared_ptr<RequestOperation> make(std::shared_ptr<Request> request);
    static std::shared_ptr<RequestOperation> make(std::shared_ptr<Request> request, Importance importance);

    const std::shared_ptr<Request>& request() const { return m_request; }

    void main() override;

private:
    explicit RequestOperation(std::shared_ptr<Request> request) : m_request(std::move(request)) { }
    void tie();

    std::shared_ptr<Request> m_request;
    // Declared last so that the observations end before the request is let go.
    bindle::AutodisposablePtr m_harkline;
};

// Whether `queue` holds a request operation that runs `request`: a source queues
// each of its requests once.
bool holdsOperation(const platform::foundation::OperationQueue& queue, const Request& request);

}
