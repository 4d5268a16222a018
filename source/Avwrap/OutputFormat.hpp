#pragma once

#include "Avwrap/Dictionary.hpp"
#include "Avwrap/Format.hpp"
#include "Avwrap/FormatDefinition.hpp"
#include "Avwrap/Result.hpp"
#include "Avwrap/Stream.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace avwrap {

class OutputFormat;
class Packet;

// A stream of an output format.
class OutputFormatStream final : public Stream {
public:
    // Adds a stream to the format; null when FFmpeg cannot add one.
    static std::shared_ptr<OutputFormatStream> make(const std::shared_ptr<OutputFormat>& format);

private:
    friend class OutputFormat;
    OutputFormatStream(const std::shared_ptr<Format>& format, AVStream* pointer) : Stream(format, pointer) { }
};

// A media file being created: the container is chosen by the path's extension.
// Its life: created, streams added, file opened, header, packets, trailer,
// released. FFmpeg reports a misuse of that order as errors.
// Not thread-safe: used from one thread or serial queue at a time.
class OutputFormat final : public Format {
public:
    using Stream = OutputFormatStream;

    // Creates the context (not the file); throws FFmpegError when no container
    // matches the path.
    static std::shared_ptr<OutputFormat> make(const std::string& path);
    // Closes the file opened by `open` and frees the context. A file whose header
    // was written and its trailer never tried (an export cancelled, its owner gone
    // first) gets the trailer now, errors ignored: only that gives back what the
    // muxer holds (the GIF muxer keeps its last packet until then).
    ~OutputFormat() override;

    // The streams in creation order.
    const std::vector<std::shared_ptr<OutputFormatStream>>& streams();
    std::shared_ptr<OutputFormatDefinition> format();

    // Opens the file for writing; throws FFmpegError.
    void open(const std::string& path);
    // Writes the header with the muxer options of `options` (none: FFmpeg's
    // defaults); throws FFmpegError.
    void writeHeader(const std::optional<KeyedMap>& options = std::nullopt);
    // Writes one packet interleaved; FFmpeg takes over its data. Only `success`
    // or `error`.
    Result<> write(const std::shared_ptr<Packet>& packet);
    // Throws FFmpegError.
    void writeTrailer();

    void dump(std::optional<std::string> path = std::nullopt);

private:
    friend class OutputFormatStream;
    explicit OutputFormat(AVFormatContext* pointer) : Format(pointer) { }

    std::optional<std::vector<std::shared_ptr<OutputFormatStream>>> m_streams;
    std::shared_ptr<OutputFormatDefinition> m_format;
    bool m_ownsFile = false;
    bool m_headerWritten = false;
    bool m_trailerTried = false;
};

}
