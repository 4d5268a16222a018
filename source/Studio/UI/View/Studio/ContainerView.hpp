#pragma once

#include "Studio/UI/View/View.hpp"

#include <cstddef>
#include <functional>
#include <unordered_map>

namespace studio {

// The base of the views that arrange children from a model. Measuring where every
// child goes (computeLayout) is kept apart from applying it (layout), and a flag
// records that the measurement is stale, so that whoever asks first — the layout pass,
// the subclass's intrinsic size, an enclosing view — measures at most once per
// invalidation. Main thread only.
class ContainerView : public View {
public:
    // Rebuilds the children from the model; nothing here.
    virtual void updateSubviews() { }
    // Restacks the children; nothing here.
    virtual void orderSubviews() { }

    bool needsComputeLayout() const { return m_needsComputeLayout; }
    // True also invalidates the node's intrinsic size and marks it for layout.
    virtual void setNeedsComputeLayout(bool needsComputeLayout);
    virtual void computeLayoutIfNeeded();
    // Measures; nothing here.
    virtual void computeLayout() { }

    // Measures when stale; subclasses call this first, then place their children.
    void layout() override;
    void invalidateIntrinsicContentSize() override;
    // A drawing container is redrawn after every relayout.
    void setNeedsLayout(bool needsLayout) override;

protected:
    // Restacks the direct subviews for orderSubviews: dragged ones in front, then by
    // their index (lower further back), views without one at the back.
    void stackSubviews(const std::unordered_map<const platform::ui::ViewNode*, std::size_t>& indices,
        const std::function<bool(const platform::ui::ViewNode&)>& isDragging);

private:
    bool m_needsComputeLayout = false;
};

}
