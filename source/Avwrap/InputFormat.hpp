#pragma once

#include "Avwrap/Format.hpp"
#include "Avwrap/FormatDefinition.hpp"
#include "Avwrap/Result.hpp"
#include "Avwrap/Stream.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace avwrap {

class InputFormat;
class Packet;

// A stream of an input format.
class InputFormatStream final : public Stream {
private:
    friend class InputFormat;
    InputFormatStream(const std::shared_ptr<Format>& format, AVStream* pointer) : Stream(format, pointer) { }
};

// A media file opened for reading. Files come from outside (imports, drops), so
// the path is made absolute, only the file protocol may be used, only the movie,
// GIF and image demuxers of `allowedDemuxers` may read it, an image file name is
// taken literally, and a video stream past 16384 px a side or 2^27 pixels is
// refused before its streams are probed.
// Not thread-safe: used from one thread or serial queue at a time.
class InputFormat final : public Format {
public:
    using Stream = InputFormatStream;

    static constexpr const char* allowedDemuxers
        = "mov,matroska,avi,gif,gif_pipe,apng,image2,png_pipe,jpeg_pipe,bmp_pipe,tiff_pipe,webp_pipe";

    // Opens the file and reads its stream information; throws FFmpegError.
    static std::shared_ptr<InputFormat> make(const std::string& path);
    ~InputFormat() override;

    // One object per stream, in index order, built on the first read.
    const std::vector<std::shared_ptr<InputFormatStream>>& streams();
    std::shared_ptr<InputFormatDefinition> format();

    // The next packet; `eof` after the last one, and on every read after it.
    Result<std::shared_ptr<Packet>> read();

    // Prints the format's description through FFmpeg's log.
    void dump(std::optional<std::string> path = std::nullopt);

private:
    explicit InputFormat(AVFormatContext* pointer) : Format(pointer) { }

    std::optional<std::vector<std::shared_ptr<InputFormatStream>>> m_streams;
    std::shared_ptr<InputFormatDefinition> m_format;
};

}
