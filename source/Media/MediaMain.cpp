#include "Media/MediaMain.hpp"

#include "Avwrap/Log.hpp"
#include "Avwrap/Memory.hpp"

namespace media {

void MediaMain::main()
{
    avwrap::capAllocatorArenas();
    avwrap::pinAllocatorMappingThreshold();
    // FFmpeg's warnings and worse reach the log; its chatter below that does not.
    avwrap::Log::defaultInstance()->setLevel(avwrap::Log::Level::warning);
}

}
