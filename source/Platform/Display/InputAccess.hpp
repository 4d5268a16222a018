#pragma once

namespace platform::display {

// Whether the X server offers XInput 2.0 or later, through which global input is
// watched. Asks the server on every call; false without a server.
bool serverHasInputExtension();

}
