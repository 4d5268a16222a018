#pragma once

#include "Internal/Progression.hpp"
#include "Bindle/Autodisposable.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace internal {

// A progression made of child progressions: its progress is the weighted mean of
// theirs (an ended child counts as complete), it finishes when every child has
// ended and ends cancelled when every child was cancelled (or while its own
// `cancel()` runs), and cancelling it cancels every child. Only the composite
// drives its own state and progress.
//
// Usable from any thread. The composite has a lock of its own besides its base's;
// the only lock order is the composite's lock first, then a child's or its base's
// lock (taken briefly to read a state or a progress). Children report on their own
// threads; the composite observes them weakly and is updated on the thread that
// changed the child. Nothing guards against adding a composite below itself.
class CompositeProgression : public Progression {
public:
    static std::shared_ptr<CompositeProgression> make(const std::vector<std::shared_ptr<Progression>>& children = {});

    // The children in the order they were added (a copy).
    std::vector<std::shared_ptr<Progression>> subprogressions() const;
    bool contains(const std::shared_ptr<Progression>& child) const;

    // Adds a child with `weight` (absent: 1). A negative or NaN weight stops the
    // program with "Weight must be >= 0.". Ignored on a terminated composite and
    // for a child already added (its first weight stays).
    void add(std::shared_ptr<Progression> child, std::optional<double> weight = std::nullopt);
    // Ignored on a terminated composite and for a progression that is no child.
    void remove(const std::shared_ptr<Progression>& child);
    // Changes a child's weight, whatever the composite's state. Same check as `add`.
    void setWeight(double weight, const std::shared_ptr<Progression>& child);

    void cancel() override;

    // The new list of children after each add or remove, and the proxy it feeds.
    platform::reactive::Signal<std::vector<std::shared_ptr<Progression>>> subprogressionsSignal() const { return m_subprogressionsPipe.output; }
    std::shared_ptr<bindle::PropertyProxy<CompositeProgression, std::vector<std::shared_ptr<Progression>>>> reactiveSubprogressions();

protected:
    // For subclasses, made like `make` does: construct, then `installHandlers()`.
    CompositeProgression();

private:

    struct Child {
        std::shared_ptr<Progression> progression;
        double weight;
        // The observation of the child; ending it (on removal or with the composite)
        // stops the child's reports.
        bindle::AutodisposablePtr observation;
    };

    bindle::AutodisposablePtr observe(const std::shared_ptr<Progression>& child);
    void updateProgress();
    void updateState();

    mutable sturdel::Lock m_lock;
    bool m_isCancelling = false;
    std::vector<Child> m_children;
    platform::reactive::Signal<std::vector<std::shared_ptr<Progression>>>::Pipe m_subprogressionsPipe;
};

}
