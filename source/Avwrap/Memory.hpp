#pragma once

#include <cstddef>

namespace avwrap {

// Caps the C library's malloc arenas for the whole process. Otherwise every
// thread that allocates may get an arena of its own (up to eight per core), and
// each arena keeps the large picture buffers freed into it: with the decoder,
// filter, encoder and session threads of an export that is tens of MiB held for
// nothing. Call at start-up, before worker threads start; threads already bound
// to an arena keep it. Does nothing where the C library has no such setting.
void capAllocatorArenas(int arenas = 2);

// Keeps the C library's mapping threshold where it starts (`bytes`) for the whole
// process. Otherwise the first large block freed (an encoder opened and closed to
// learn whether it takes a size is enough) raises it to that block's size, and
// every later block below it is cut from an arena: x264's frames then miss the
// 2 MiB pages it asks the kernel for, and each of their 4 KiB pages faults on
// its own as the encoder fills its queue. Pinned, a large block is a mapping of
// its own, aligned as asked, and goes back to the system when freed. 4 MiB: a
// 720p frame of x264's is larger, while blocks a little smaller that come and go
// with every frame (a ProRes frame's packet) stay in the arenas, whose pages are
// already in memory. Call at start-up. Does nothing where the C library has no
// such setting.
void pinAllocatorMappingThreshold(std::size_t bytes = std::size_t(4) << 20);

// Gives the system back every whole page of `[begin, begin + size)` that holds
// only zero bytes; such a page reads as zeros again and takes memory once written.
// The range must be heap memory (private and anonymous) that no other thread uses
// meanwhile. Returns the bytes given back. Filters that zero large tables they
// mostly never write (FFmpeg's palette filters zero 16 MiB of colour hashes, of
// which an opaque picture uses a thirty-second) need none of those pages.
std::size_t releaseZeroPages(void* begin, std::size_t size);

}
