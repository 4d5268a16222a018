#pragma once

// The whole of Bindle in one include (the Qt-backed key-value observation is separate:
// Bindle/KeyValueObserving.hpp).
#include "Bindle/Autodisposable.hpp"
#include "Bindle/Controls.hpp"
#include "Bindle/Mappings.hpp"
#include "Bindle/Notifications.hpp"
#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/ObservationMode.hpp"
#include "Bindle/Observe.hpp"
#include "Bindle/PropertyAccessor.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Bindle/Reactive.hpp"
