#pragma once

#include "MovieFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"

#include <memory>

namespace studioTest {

// 3 s of 640 × 480 at 10 fps; frame k is flat with red 20·k (mod 256), green 128, blue 0.
inline std::filesystem::path largeMovie()
{
    return movieFixture::movie("indexed-640x480.mov", {"-f", "lavfi", "-i", movieFixture::colourIndexed + ",scale=640:480", "-c:v", "png"});
}

// A composition of the large movie at 10 fps; none when the movie could not be made.
inline std::shared_ptr<studio::Composition> largeComposition()
{
    const auto movie = largeMovie();
    if (movie.empty())
        return nullptr;
    auto composition = studio::Composition::make(studio::QuickTime::make(movie));
    composition->setFrameRate(10);
    return composition;
}

}
