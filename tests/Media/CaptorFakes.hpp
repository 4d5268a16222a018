#pragma once

#include "Media/Captor/Captor.hpp"

#include <functional>
#include <memory>
#include <string>

namespace mediatest {

// A captor whose start and stop run the test's closures inside `run`; without
// closures the mediator keeps its defaults.
class TestCaptor final : public media::Captor {
public:
    static std::shared_ptr<TestCaptor> make(std::function<void(TestCaptor&)> onStart = {}, std::function<void(TestCaptor&)> onStop = {})
    {
        auto captor = std::shared_ptr<TestCaptor>(new TestCaptor());
        captor->initialize();
        std::weak_ptr<TestCaptor> weakCaptor = captor;
        if (onStart)
            captor->mediator()->start = [weakCaptor, onStart] {
                if (auto self = weakCaptor.lock()) {
                    ++self->startCalls;
                    self->run([&] { onStart(*self); });
                }
            };
        if (onStop)
            captor->mediator()->stop = [weakCaptor, onStop] {
                if (auto self = weakCaptor.lock()) {
                    ++self->stopCalls;
                    self->run([&] { onStop(*self); });
                }
            };
        return captor;
    }

    std::string typeName() const override { return "TestCaptor"; }
    void report(State state, std::exception_ptr error = nullptr) { mediator()->state(state, std::move(error)); }
    void deliver(const media::SampleBufferPtr& sample) { mediator()->receive(sample); }

    int startCalls = 0;
    int stopCalls = 0;

private:
    TestCaptor() : media::Captor(Mediator::make()) { }
};

}
