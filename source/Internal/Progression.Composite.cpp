#include "Internal/Progression.Composite.hpp"

#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <cmath>

namespace internal {

using platform::reactive::CompositeDisposable;

namespace {

void checkWeight(double weight)
{
    if (!(weight >= 0))
        sturdel::fatal("Weight must be >= 0.");
}

}

std::shared_ptr<CompositeProgression> CompositeProgression::make(const std::vector<std::shared_ptr<Progression>>& children)
{
    std::shared_ptr<CompositeProgression> composite(new CompositeProgression());
    composite->installHandlers();
    for (auto& child : children)
        composite->add(child);
    return composite;
}

CompositeProgression::CompositeProgression()
    : Progression(Mediator::make())
    , m_subprogressionsPipe(platform::reactive::Signal<std::vector<std::shared_ptr<Progression>>>::pipe())
{
}

std::shared_ptr<bindle::PropertyProxy<CompositeProgression, std::vector<std::shared_ptr<Progression>>>> CompositeProgression::reactiveSubprogressions()
{
    using Children = std::vector<std::shared_ptr<Progression>>;
    return bindle::PropertyProxy<CompositeProgression, Children>::make(std::static_pointer_cast<CompositeProgression>(shared_from_this()),
        bindle::PropertyAccessor<CompositeProgression, Children>::of(&CompositeProgression::subprogressions, "subprogressions"),
        subprogressionsSignal());
}

std::vector<std::shared_ptr<Progression>> CompositeProgression::subprogressions() const
{
    auto release = m_lock.scoped();
    std::vector<std::shared_ptr<Progression>> children;
    children.reserve(m_children.size());
    for (auto& child : m_children)
        children.push_back(child.progression);
    return children;
}

bool CompositeProgression::contains(const std::shared_ptr<Progression>& child) const
{
    auto release = m_lock.scoped();
    return std::any_of(m_children.begin(), m_children.end(), [&](const Child& entry) { return entry.progression == child; });
}

void CompositeProgression::add(std::shared_ptr<Progression> child, std::optional<double> weight)
{
    double checkedWeight = weight.value_or(1.0);
    checkWeight(checkedWeight);
    if (!child)
        return;

    std::vector<std::shared_ptr<Progression>> children;
    {
        auto release = m_lock.scoped();
        if (isTerminated(state()))
            return;
        bool known = std::any_of(m_children.begin(), m_children.end(), [&](const Child& entry) { return entry.progression == child; });
        if (known)
            return;
        m_children.push_back({ child, checkedWeight, observe(child) });
        for (auto& entry : m_children)
            children.push_back(entry.progression);
    }
    m_subprogressionsPipe.input.send(children);
    updateProgress();
}

void CompositeProgression::remove(const std::shared_ptr<Progression>& child)
{
    std::vector<std::shared_ptr<Progression>> children;
    bindle::AutodisposablePtr observation;
    {
        auto release = m_lock.scoped();
        if (isTerminated(state()))
            return;
        auto found = std::find_if(m_children.begin(), m_children.end(), [&](const Child& entry) { return entry.progression == child; });
        if (found == m_children.end())
            return;
        observation = std::move(found->observation);
        m_children.erase(found);
        for (auto& entry : m_children)
            children.push_back(entry.progression);
    }
    // Ends the child's observation outside the lock.
    observation.reset();
    m_subprogressionsPipe.input.send(children);
    updateProgress();
}

void CompositeProgression::setWeight(double weight, const std::shared_ptr<Progression>& child)
{
    checkWeight(weight);
    {
        auto release = m_lock.scoped();
        auto found = std::find_if(m_children.begin(), m_children.end(), [&](const Child& entry) { return entry.progression == child; });
        if (found == m_children.end())
            return;
        found->weight = weight;
    }
    updateProgress();
}

bindle::AutodisposablePtr CompositeProgression::observe(const std::shared_ptr<Progression>& child)
{
    std::weak_ptr<CompositeProgression> weak = std::static_pointer_cast<CompositeProgression>(shared_from_this());
    auto observations = CompositeDisposable::make();
    observations->add(child->stateSignal().observeValues([weak](const State&) {
        if (auto self = weak.lock()) {
            self->updateProgress();
            self->updateState();
        }
    }));
    observations->add(child->progressSignal().observeValues([weak](const double&) {
        if (auto self = weak.lock())
            self->updateProgress();
    }));
    return bindle::autodispose(observations);
}

void CompositeProgression::updateProgress()
{
    double total = 0;
    double done = 0;
    {
        auto release = m_lock.scoped();
        for (auto& child : m_children) {
            total += child.weight;
            // An ended child counts as complete, a cancelled one too.
            done += isTerminated(child.progression->state()) ? child.weight : child.weight * child.progression->progress();
        }
    }
    if (auto handler = mediator()->progress)
        handler(total > 0 ? done / total : 0);
}

void CompositeProgression::updateState()
{
    bool allTerminated = true;
    bool allCancelled = true;
    bool isCancelling = false;
    {
        auto release = m_lock.scoped();
        if (m_children.empty())
            return;
        for (auto& child : m_children) {
            State state = child.progression->state();
            allTerminated = allTerminated && isTerminated(state);
            allCancelled = allCancelled && state == State::cancelled;
        }
        isCancelling = m_isCancelling;
    }
    if (allCancelled || isCancelling) {
        if (auto handler = mediator()->cancel)
            handler();
    } else if (allTerminated) {
        if (auto handler = mediator()->finish)
            handler();
    }
}

void CompositeProgression::cancel()
{
    if (isTerminated(state()))
        return;
    std::vector<std::shared_ptr<Progression>> children;
    {
        auto release = m_lock.scoped();
        m_isCancelling = true;
        for (auto& child : m_children)
            children.push_back(child.progression);
    }
    struct ResetCancelling {
        CompositeProgression& composite;
        ~ResetCancelling() { composite.m_lock.locked([&] { composite.m_isCancelling = false; }); }
    } reset { *this };

    for (auto& child : children)
        child->cancel();
    if (state() != State::cancelled)
        Progression::cancel();
}

}
