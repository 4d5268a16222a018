#pragma once

namespace media {

// The common base of the callback bundles through which an abstract media class and
// its concrete subclass talk: the subclass installs operations, the base installs the
// callbacks that receive reports. Each concrete bundle is nested in the class it
// serves (`Reader::Mediator`, `Writer::Mediator` …). No state of its own.
class Mediator {
public:
    Mediator() = default;
    virtual ~Mediator() = default;
    Mediator(const Mediator&) = delete;
    Mediator& operator=(const Mediator&) = delete;
};

}
