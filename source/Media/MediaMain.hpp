#pragma once

namespace media {

// A hook that quiets FFmpeg down to errors. Nothing calls it yet, so FFmpeg keeps
// its own default level until something does.
struct MediaMain {
    static void main();
};

}
