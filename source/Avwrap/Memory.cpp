#include "Avwrap/Memory.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace avwrap {

void capAllocatorArenas(int arenas)
{
#if defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, arenas < 1 ? 1 : arenas);
#else
    (void)arenas;
#endif
}

}
