#include "Media/MediaMain.hpp"

#include "Avwrap/Log.hpp"
#include "Avwrap/Memory.hpp"

namespace media {

void MediaMain::main()
{
    avwrap::capAllocatorArenas();
    avwrap::Log::defaultInstance()->setLevel(avwrap::Log::Level::error);
}

}
