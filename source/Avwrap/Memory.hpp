#pragma once

namespace avwrap {

// Caps the C library's malloc arenas for the whole process. Otherwise every
// thread that allocates may get an arena of its own (up to eight per core), and
// each arena keeps the large picture buffers freed into it: with the decoder,
// filter, encoder and session threads of an export that is tens of MiB held for
// nothing. Call at start-up, before worker threads start; threads already bound
// to an arena keep it. Does nothing where the C library has no such setting.
void capAllocatorArenas(int arenas = 2);

}
