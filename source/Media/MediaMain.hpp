#pragma once

namespace media {

// The media module's start-up step: caps the allocator's arenas (picture buffers
// freed on many threads are otherwise kept per thread), keeps its large blocks
// in mappings of their own (see `avwrap::pinAllocatorMappingThreshold`) and
// quiets FFmpeg down to errors. Called first thing by the application's entry;
// until something calls it, FFmpeg keeps its own default level.
struct MediaMain {
    static void main();
};

}
