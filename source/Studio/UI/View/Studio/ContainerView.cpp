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

}
