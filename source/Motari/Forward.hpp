#pragma once

namespace motari {

struct TimingFunction;
struct Transform3D;
class Animation;
class AnimationGroup;
class LayerAnimation;
class ViewAnimation;
class ViewAnimationGroup;
class BasicAnimation;
class BasicAnimationDelegate;
class Layer;
class LayerProvider;
class ViewProvider;
class ViewMotari;
class LayerMotari;

}
