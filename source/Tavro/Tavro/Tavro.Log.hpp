#pragma once

#include "Internal/Log/Logger.hpp"

namespace tavro {

// The application's logging set-up.
struct Logger {
    // Makes the application's logger (`internal::Logger::defaultInstance()`) the
    // logger of the media library, then of the capture library, so that their lines
    // land in the application's log at their own levels. Run first at launch, on the
    // main thread; running it again keeps the same logger in both slots.
    static void setUp();
};

// The application's logger, for the library's own lines.
inline internal::Logger& logger()
{
    return *internal::Logger::defaultInstance();
}

}
