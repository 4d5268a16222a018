#pragma once

#include "Platform/UI/SplitView.hpp"
#include "Platform/UI/StackView.hpp"

namespace tavro {

// The editor's split view between panels: black dividers whatever the appearance.
class PanelSplitView : public platform::ui::SplitView {
    Q_OBJECT

public:
    using platform::ui::SplitView::SplitView;
    QColor dividerColor() const override;
};

// The editor's stack of panels: a black band fills the spacing after every visible
// arranged view, the last one included (below it when vertical, to its right when
// horizontal), across the whole stack. Main thread only.
class PanelStackView : public platform::ui::StackView {
    Q_OBJECT

public:
    using platform::ui::StackView::StackView;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
