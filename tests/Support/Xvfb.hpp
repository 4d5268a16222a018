#pragma once

#include <string>
#include <vector>

namespace support {

// A private X server for the test process: Xvfb on a free display (picked by the
// server itself through -displayfd), not listening on TCP, started on first use
// and stopped when the process exits. DISPLAY is set for the process, so every
// X client the tests make (ours, xdotool, setxkbmap) reaches this server and
// parallel test processes never share one (hotkey grabs are server-wide).
// Main thread only.
class Xvfb {
public:
    // Starts the server (and openbox when `windowManager` is true) unless already
    // running; returns the display name (":N"). Aborts the process when the
    // server cannot start, since no display test could run then. `screen` is the
    // screen's geometry when this call starts the server (benchmarks ask for more).
    static std::string ensure(bool windowManager = false, const std::string& screen = "1280x800x24");
    static std::string displayName();
};

// Runs a program with its arguments (no shell) and returns its exit status, or -1
// when it could not be started or did not exit normally.
int runProgram(const std::vector<std::string>& arguments);

}
