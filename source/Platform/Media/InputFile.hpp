#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct AVFormatContext;

namespace platform::media {

// Opening a file from outside through FFmpeg, the one way the asset and its reader
// do it: the file protocol alone, the asset's demuxers alone, an image file name
// taken literally (a "%" in it is a character, never a frame-number pattern that
// would open sibling files), and video sizes capped before anything is decoded.
// Every option that makes these rules is checked: an option that cannot be set
// fails the open instead of opening the file without it.

// FFmpeg's own text for a return code.
std::string ffmpegText(int code);

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const;
};
using FormatContextPointer = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// How much of a file opening may read to find its format and streams; none keeps
// FFmpeg's own limits.
struct ProbeLimits {
    std::int64_t bytes;
    std::int64_t microseconds;
};

// Throws `AssetReaderError(cannotOpen)` with FFmpeg's text.
FormatContextPointer openInputFile(const std::filesystem::path& url, std::optional<ProbeLimits> limits = std::nullopt);

// False only when `openInputFile` is sure to fail for want of a demuxer: none of the
// asset's demuxers claims the file by its name or by any of the leading parts FFmpeg's
// format probe would look at (up to 1 MiB). That probe runs every demuxer FFmpeg has,
// several hundred, before it applies the whitelist; this runs the whitelisted ones
// alone, with FFmpeg's own probe functions, and costs a read of the file's start. True
// says nothing (an unreadable file included: the open reports why). Any thread.
bool mayOpenInputFile(const std::filesystem::path& url);

// Loads what the process's first opening of a file would otherwise load on its way:
// FFmpeg's format probe runs every demuxer's probe function once, and the first run
// (all of them paged in and bound) takes several milliseconds. Runs once a process;
// later calls return at once. Any thread.
void prepareInputFileOpening();

// False when a video stream's header gives a size past the pixel buffer caps; probing
// such a stream would decode (and allocate) a picture of that size.
bool videoSizesWithinCaps(const AVFormatContext& format);

// True when the file is a QuickTime or MP4 movie whose header alone gives every fact
// an asset reads: the duration, and for each stream its codec and tag, start and
// length, and a video stream's size and frame rate (or a sound stream's rate and
// channels). `probeStreams` decodes a first picture and adds none of those to such a
// movie. A fragmented movie, whose header lacks the duration, is not one.
bool headerDescribesStreams(const AVFormatContext& format);

// Whether `url` is a QuickTime or MP4 movie written in fragments: its movie header
// holds a movie-extends box, so the samples after the header's come in fragments,
// each written whole when it closes. Reads box headers only; false for anything
// else, an unreadable file included. Any thread.
bool isFragmentedMovie(const std::filesystem::path& url);

// Whether `url`, a QuickTime or MP4 movie, was cut short while it was written: its
// last top-level box (or that box's header) runs past the file's end, or the file
// ends on a fragment's header without the data it lists. Reads box headers only;
// false for an empty or unreadable file. Any thread.
bool isCutShort(const std::filesystem::path& url);

// Reads the streams' remaining parameters with decoders that refuse pictures past
// the caps. Throws `AssetReaderError(cannotOpen)`.
void probeStreams(AVFormatContext& format);

}
