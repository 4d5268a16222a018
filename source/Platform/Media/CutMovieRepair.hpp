#pragma once

#include <filesystem>

namespace platform::media {

enum class CutMovieRepair {
    // The movie ended on a whole box: nothing was written.
    whole,
    // The movie was rewritten without its cut tail.
    repaired,
};

// A QuickTime or MP4 movie cut short while it was written (a recording in fragments
// whose process died inside its last fragment) made to end on its last whole frame:
// its packets are copied, as they are, up to the first one whose bytes the file does
// not hold, into a whole movie with its index and duration at the front, which then
// takes the movie's place. Stream and file metadata (the pixel density) go along.
// A movie that ends on a whole box is left as it is.
//
// Throws `AssetReaderError` when the movie cannot be read and `AssetWriterError`
// when the new one cannot be written; the movie is then as it was. The new movie is
// written beside it under the movie's name plus ".repair", which a crash meanwhile
// may leave behind. Any thread; reads and writes the whole movie.
CutMovieRepair repairCutMovie(const std::filesystem::path& movie);

}
