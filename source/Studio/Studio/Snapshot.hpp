#pragma once

#include <memory>

namespace studio {

// The undo interfaces of the timeline's history: it takes a snapshot before an
// editing action and registers an undo step only when the snapshot reports a
// change afterwards.
class Snapshot {
public:
    virtual ~Snapshot() = default;
    // True when restoring would change the object: it changed since the snapshot.
    virtual bool isMutable() const = 0;
    // Writes the recorded state back.
    virtual void restore() = 0;
};

class Snapshotable {
public:
    virtual std::shared_ptr<Snapshot> snapshot() = 0;

protected:
    ~Snapshotable() = default;
};

}
