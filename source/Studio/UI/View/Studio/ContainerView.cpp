#include "Studio/UI/View/Studio/ContainerView.hpp"

namespace studio {

void ContainerView::setNeedsComputeLayout(bool needsComputeLayout)
{
    m_needsComputeLayout = needsComputeLayout;
    if (!needsComputeLayout)
        return;
    // The node's own invalidation, not the override, which would come back here.
    View::invalidateIntrinsicContentSize();
    setNeedsLayout(true);
}

void ContainerView::computeLayoutIfNeeded()
{
    if (!m_needsComputeLayout)
        return;
    computeLayout();
    m_needsComputeLayout = false;
}

void ContainerView::layout()
{
    computeLayoutIfNeeded();
    View::layout();
}

void ContainerView::invalidateIntrinsicContentSize()
{
    View::invalidateIntrinsicContentSize();
    setNeedsComputeLayout(true);
}

void ContainerView::setNeedsLayout(bool needsLayout)
{
    View::setNeedsLayout(needsLayout);
    if (needsLayout && drawsContent())
        setNeedsDisplay();
}

void ContainerView::stackSubviews(const std::unordered_map<const platform::ui::ViewNode*, std::size_t>& indices,
    const std::function<bool(const platform::ui::ViewNode&)>& isDragging)
{
    using platform::ui::ComparisonResult;
    sortSubviews([&](const platform::ui::ViewNode& a, const platform::ui::ViewNode& b) {
        const bool aDragging = isDragging(a);
        const bool bDragging = isDragging(b);
        if (aDragging && !bDragging)
            return ComparisonResult::orderedDescending;
        if (bDragging && !aDragging)
            return ComparisonResult::orderedAscending;
        if (indices.empty())
            return ComparisonResult::orderedSame;
        const auto foundA = indices.find(&a);
        const auto foundB = indices.find(&b);
        const bool hasA = foundA != indices.end();
        const bool hasB = foundB != indices.end();
        if (!hasA && !hasB)
            return ComparisonResult::orderedSame;
        if (!hasB)
            return ComparisonResult::orderedDescending;
        if (!hasA)
            return ComparisonResult::orderedAscending;
        if (foundA->second == foundB->second)
            return ComparisonResult::orderedSame;
        return foundA->second < foundB->second ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
    });
}

}
