#pragma once

namespace platform::display {

// Who runs a display clock's ticks: its own thread, or the clock's holder. A clock
// driven by hand starts no thread when it runs; tests call what the ticks would run
// themselves.
enum class DisplayClockDriving { ownThread, byHand };

}
