#pragma once

#include "Avwrap/Identable.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"
#include "Sturdel/Error.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace avwrap {
class Encoder;
class Frame;
class OutputFormat;
class OutputFormatStream;
class Packet;
}

namespace quillex {

// A media file being written by a session: writes the format's header before
// the first packet (once) and its trailer (once, and only after a header) when
// its last stream ends or when flushed, whichever comes first. Not locked: built
// and configured by its owner, touched only by the session's loop (or the
// encoding stage) while the session runs, and flushed by the owner after it ended.
//
// Ending with the last stream means the file gives back the muxer's buffers on
// the thread that ends the streams also when nobody flushes it (a cancelled
// session: its owner must not touch the file while the loop still ends it).
class OutputFile : public avwrap::Identable {
public:
    class Stream;
    enum class State { ready, unavailable, finished };

    static std::shared_ptr<OutputFile> make(std::shared_ptr<avwrap::OutputFormat> format);

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    const std::vector<std::shared_ptr<Stream>>& streams() const { return m_streams; }
    void setStreams(std::vector<std::shared_ptr<Stream>> streams) { m_streams = std::move(streams); }

    const std::shared_ptr<avwrap::OutputFormat>& format() const { return m_format; }

    // For an owner that wrote the header itself (with muxer options): the file
    // then never writes it again, and writes the trailer when flushed.
    void markHeaderWritten() { m_isOpen = true; }
    bool isHeaderWritten() const { return m_isOpen; }

    // Writes one packet, the header first when it is not written yet. Throws
    // the format's errors.
    void write(const std::shared_ptr<avwrap::Packet>& packet);
    // Flushes every unfinished stream, writes the trailer and ends the file. A
    // throw leaves the file as it was, so a later flush tries again.
    void flush();

    // Called by a stream that has ended: once every stream has, the file writes
    // its trailer and ends.
    void streamDidFinish();

private:
    explicit OutputFile(std::shared_ptr<avwrap::OutputFormat> format) : m_format(std::move(format)) { }

    void open();
    void close();

    State m_state = State::ready;
    std::vector<std::shared_ptr<Stream>> m_streams;
    std::shared_ptr<avwrap::OutputFormat> m_format;
    bool m_isOpen = false;
    bool m_isClosed = false;
};

// One stream of an output file: encodes the frames it receives with its own
// encoder, configured from the graph output that feeds it, and writes the
// packets through its file. Not locked (see OutputFile).
class OutputFile::Stream : public FrameReceiver, public avwrap::Identable {
public:
    enum class State { ready, unavailable, finished };

    class Error final : public sturdel::Error {
    public:
        enum class Kind { noConfigurationSource };

        explicit Error(Kind kind = Kind::noConfigurationSource) : m_kind(kind) { }
        Kind kind() const { return m_kind; }
        std::string description() const override { return "The encoding stream has no graph output to take its settings from."; }
        std::string domain() const override { return "Quillex.OutputFile.Stream.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

    private:
        Kind m_kind;
    };

    static std::shared_ptr<Stream> make(std::shared_ptr<avwrap::OutputFormatStream> primitive, std::shared_ptr<avwrap::Encoder> encoder);

    std::shared_ptr<OutputFile> file() const { return m_file.lock(); }
    void setFile(const std::shared_ptr<OutputFile>& file) { m_file = file; }

    std::shared_ptr<FrameProvider> frameProvider() const override { return m_frameProvider.lock(); }
    void setFrameProvider(const std::shared_ptr<FrameProvider>& provider) override { m_frameProvider = provider; }

    const std::shared_ptr<avwrap::OutputFormatStream>& primitive() const { return m_primitive; }
    const std::shared_ptr<avwrap::Encoder>& encoder() const { return m_encoder; }

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    bool isFinished() const override { return m_state == State::finished; }

    // Takes the format the graph negotiated for the feeding output's sink, and
    // copies the encoder's parameters and time base to the stream. Throws
    // `noConfigurationSource` when no graph output feeds the stream.
    void configure();
    // Encodes one frame (opening the encoder on the first) and writes the packet
    // it yields; without a frame, ends the stream and writes every packet the
    // encoder still holds. Returns the last packet written, if any.
    std::shared_ptr<avwrap::Packet> encode(const std::shared_ptr<avwrap::Frame>& frame);
    void flush();

    void receive(const std::shared_ptr<avwrap::Frame>& frame) override { encode(frame); }
    void finish() override { flush(); }

private:
    Stream(std::shared_ptr<avwrap::OutputFormatStream> primitive, std::shared_ptr<avwrap::Encoder> encoder);

    // Nothing without a file.
    void writePacket(OutputFile* file, const std::shared_ptr<avwrap::Packet>& packet);

    std::weak_ptr<OutputFile> m_file;
    std::weak_ptr<FrameProvider> m_frameProvider;
    std::shared_ptr<avwrap::OutputFormatStream> m_primitive;
    std::shared_ptr<avwrap::Encoder> m_encoder;
    State m_state = State::ready;
};

std::string_view name(OutputFile::State state);
std::string_view name(OutputFile::Stream::State state);

}
