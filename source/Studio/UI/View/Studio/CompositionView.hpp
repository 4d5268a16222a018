#pragma once

#include "Studio/UI/View/Studio/ContainerView.hpp"

namespace studio {

// The timeline's view of the composition's tracks and storylines. Main thread only.
class CompositionView : public ContainerView, public TimelineSubview {
public:
    struct Default {
        // Points per second: the zoom every view that shows time starts from.
        static constexpr double secondLength = 25;
    };
};

}
