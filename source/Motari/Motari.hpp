#pragma once

// The animation library: timed animations with states and events, groups that
// run members together or staggered, and animations of layers and views.
#include "Motari/Animation/Animation.hpp"
#include "Motari/Animation/AnimationGroup.hpp"
#include "Motari/Animation/LayerAnimation.hpp"
#include "Motari/Animation/TimingFunction.hpp"
#include "Motari/Animation/ViewAnimation.hpp"
#include "Motari/Extension/Provider.hpp"
#include "Motari/Extension/View.hpp"
#include "Motari/Extension/ViewAnimationGroup.hpp"
#include "Motari/Layer/Layer.hpp"
