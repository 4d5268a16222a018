#pragma once

// The whole reactive library in one include.
#include "Platform/Reactive/BindingTarget.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Lifetime.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/SignalProducer.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Platform/Reactive/Result.hpp"
