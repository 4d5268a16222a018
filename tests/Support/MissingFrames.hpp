#pragma once

#include <string>
#include <vector>

namespace support {

// Frames a recording lost, read from its movie's frame times alone, so that any two
// recorders are judged the same way. A step over 1.5 frame times between two
// frames counts the frame times it skipped (the step in frame times, rounded,
// less one); a movie with fewer frames than `seconds` × `rate` counts the shortfall
// too, where the gaps do not already explain it.
struct MissingFrames {
    int frames = 0;
    int gaps = 0;
    // Frame times skipped inside the gaps.
    int inGaps = 0;
    // Frames short of the duration beyond those in the gaps (a late start or an early end).
    int atTheEnds = 0;

    int missing() const { return inGaps + atTheEnds; }

    // `times` in seconds, in presentation order.
    static MissingFrames count(const std::vector<double>& times, double rate, double seconds);
    // The first video stream's frame times as ffprobe reads them; a movie that
    // cannot be read has no frames.
    static MissingFrames inMovie(const std::string& path, double rate, double seconds);
};

}
