#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Studio/Workspace/Selector/Selector.hpp"

namespace studio {

// The base of a view that shows the crop selector's current selection: the selection
// (its UI and the rectangle in the video's own coordinates) and the gesture in
// progress, each repainting the view when set. Main thread only.
class SelectorView : public SelectorSelectionUI {
public:
    using SelectorSelectionUI::SelectorSelectionUI;
};

}
