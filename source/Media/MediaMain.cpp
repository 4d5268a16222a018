#include "Media/MediaMain.hpp"

#include "Avwrap/Log.hpp"

namespace media {

void MediaMain::main()
{
    avwrap::Log::defaultInstance()->setLevel(avwrap::Log::Level::error);
}

}
