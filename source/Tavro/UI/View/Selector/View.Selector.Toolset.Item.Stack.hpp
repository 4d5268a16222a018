#pragma once

#include "Platform/UI/StackView.hpp"

namespace tavro {

// The toolset's row of items: after every shown item but the last arranged one it
// draws a one-pixel hairline, white at 2.5 %, across the item's height (a vertical
// stack: a line across its width). It paints nothing else. Main thread only.
class ScreenSelectorToolsetItemStackView : public platform::ui::StackView {
    Q_OBJECT

public:
    using platform::ui::StackView::StackView;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}
