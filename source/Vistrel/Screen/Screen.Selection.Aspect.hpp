#pragma once

namespace vistrel {

// The aspect the application keeps beside a selection; absent means free.
enum class ScreenSelectionAspect { fixed };

}
