#pragma once

#include "Avwrap/Identable.hpp"
#include "Avwrap/Transcode/Session/FrameProvider.hpp"

#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace avwrap {
class Decoder;
class Frame;
class InputFormat;
class InputFormatStream;
class Packet;
}

namespace quillex {

// An opened media file as a source of a session: each read takes one packet
// from the format and hands it to the decoding stream of its stream index.
// Not locked: built and wired on the caller's thread, then touched only by the
// session's loop.
class InputFile : public avwrap::Identable {
public:
    class Stream;
    enum class State { ready, unavailable, finished };

    static std::shared_ptr<InputFile> make(std::shared_ptr<avwrap::InputFormat> format);

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    // Indexed by a packet's stream index: one per stream of the format, in order.
    const std::vector<std::shared_ptr<Stream>>& streams() const { return m_streams; }
    void setStreams(std::vector<std::shared_ptr<Stream>> streams) { m_streams = std::move(streams); }

    const std::shared_ptr<avwrap::InputFormat>& format() const { return m_format; }

    // Reads one packet and decodes it in its stream; at the end of the format
    // every stream is flushed. A packet of a stream index with no stream is
    // dropped with a warning. Throws the errors of the format, the decoder and
    // the receivers, leaving the state as it was.
    void read();

private:
    explicit InputFile(std::shared_ptr<avwrap::InputFormat> format) : m_format(std::move(format)) { }

    State m_state = State::ready;
    std::vector<std::shared_ptr<Stream>> m_streams;
    std::shared_ptr<avwrap::InputFormat> m_format;
};

// One stream of an input file: decodes its packets with its own (caller-opened)
// decoder and provides the decoded frames one at a time. Not locked (see InputFile).
class InputFile::Stream : public FrameProvider, public avwrap::Identable {
public:
    enum class State { ready, unavailable, finished };

    static std::shared_ptr<Stream> make(std::shared_ptr<avwrap::InputFormatStream> primitive, std::shared_ptr<avwrap::Decoder> decoder);

    std::shared_ptr<InputFile> file() const { return m_file.lock(); }
    void setFile(const std::shared_ptr<InputFile>& file) { m_file = file; }

    std::vector<std::shared_ptr<FrameReceiver>> frameReceivers() const override { return m_frameReceivers; }
    void setFrameReceivers(std::vector<std::shared_ptr<FrameReceiver>> receivers) override { m_frameReceivers = std::move(receivers); }

    const std::shared_ptr<avwrap::InputFormatStream>& primitive() const { return m_primitive; }
    const std::shared_ptr<avwrap::Decoder>& decoder() const { return m_decoder; }

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    // Decoded frames not yet provided, oldest first.
    const std::deque<std::shared_ptr<avwrap::Frame>>& buffer() const { return m_buffer; }

    bool isReady() const override { return !isFinished(); }
    bool isFinished() const override { return m_buffer.empty() && m_state == State::finished; }

    // Sends one packet and receives at most one frame. Without a packet the
    // stream ends: an open decoder is drained of every frame it still holds.
    void decode(const std::shared_ptr<avwrap::Packet>& packet);
    void flush();
    // With nothing buffered, lets the file read a packet; then hands the oldest
    // frame to every receiver, or the end once finished and empty.
    void provide() override;

private:
    Stream(std::shared_ptr<avwrap::InputFormatStream> primitive, std::shared_ptr<avwrap::Decoder> decoder);

    std::weak_ptr<InputFile> m_file;
    std::vector<std::shared_ptr<FrameReceiver>> m_frameReceivers;
    std::shared_ptr<avwrap::InputFormatStream> m_primitive;
    std::shared_ptr<avwrap::Decoder> m_decoder;
    State m_state = State::ready;
    std::deque<std::shared_ptr<avwrap::Frame>> m_buffer;
};

std::string_view name(InputFile::State state);
std::string_view name(InputFile::Stream::State state);

}
