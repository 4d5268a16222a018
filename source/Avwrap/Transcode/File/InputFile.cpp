#include "Avwrap/Transcode/File/InputFile.hpp"

#include "Avwrap/Decoder.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"

#include <string>

namespace quillex {

std::string_view name(InputFile::State state)
{
    return detail::nodeStateName(state);
}

std::string_view name(InputFile::Stream::State state)
{
    return detail::nodeStateName(state);
}

std::shared_ptr<InputFile> InputFile::make(std::shared_ptr<avwrap::InputFormat> format)
{
    return std::shared_ptr<InputFile>(new InputFile(std::move(format)));
}

void InputFile::read()
{
    detail::verbose([&] {
        auto line = detail::stateLine("📖 Reading packet with ", name(m_state));
        line += " from `";
        line += m_format->url();
        line += '`';
        return line;
    });
    if (m_state == State::finished)
        return;
    auto result = m_format->read();
    auto state = detail::nextState<State>(result);
    detail::logNewState(name(state));
    if (result.isSuccess()) {
        const auto& packet = result.value();
        int index = packet->stream();
        if (index < 0 || static_cast<std::size_t>(index) >= m_streams.size() || !m_streams[index]) {
            // Only a caller that left out a stream of the format gets here; the
            // packet has nowhere to go.
            auto log = avwrap::Log::defaultInstance();
            if (log->wants(avwrap::Log::Level::warning)) {
                log->log(avwrap::Log::Level::warning,
                    "⚠️ Dropping packet of stream " + std::to_string(index) + ": the file has " + std::to_string(m_streams.size())
                        + " streams");
            }
        } else {
            const auto& stream = m_streams[index];
            packet->rescale(stream->primitive()->timeBase(), stream->decoder()->timeBase());
            stream->decode(packet);
        }
    } else if (state == State::finished) {
        for (const auto& stream : m_streams) {
            if (stream)
                stream->flush();
        }
    }
    m_state = state;
}

InputFile::Stream::Stream(std::shared_ptr<avwrap::InputFormatStream> primitive, std::shared_ptr<avwrap::Decoder> decoder)
    : m_primitive(std::move(primitive))
    , m_decoder(std::move(decoder))
{
}

std::shared_ptr<InputFile::Stream> InputFile::Stream::make(std::shared_ptr<avwrap::InputFormatStream> primitive,
    std::shared_ptr<avwrap::Decoder> decoder)
{
    return std::shared_ptr<Stream>(new Stream(std::move(primitive), std::move(decoder)));
}

void InputFile::Stream::decode(const std::shared_ptr<avwrap::Packet>& packet)
{
    detail::logState("🤖 Decoding packet with ", name(m_state));
    if (m_state == State::finished)
        return;
    std::deque<std::shared_ptr<avwrap::Frame>> decoded;
    State state = State::finished;
    if (packet) {
        state = detail::nextState<State>(m_decoder->send(packet));
        if (state != State::unavailable) {
            auto received = m_decoder->receive();
            auto next = detail::nextState<State>(received);
            if (received.isSuccess())
                decoded.push_back(std::move(received).value());
            else if (state != State::finished)
                state = next;
        }
    } else if (m_decoder->isOpen()) {
        // The end of the input: a decoder with delay still holds frames, and
        // leaving them in it would lose the last frames of the stream.
        auto flushed = m_decoder->flush();
        flushed.rethrowIfError();
        for (;;) {
            auto received = m_decoder->receive();
            received.rethrowIfError();
            if (!received.isSuccess())
                break;
            decoded.push_back(std::move(received).value());
        }
    }
    detail::logNewState(name(state));
    for (auto& frame : decoded)
        m_buffer.push_back(std::move(frame));
    m_state = state;
}

void InputFile::Stream::flush()
{
    detail::logState("🌪 Flushing with ", name(m_state));
    if (m_state != State::finished)
        decode(nullptr);
}

void InputFile::Stream::provide()
{
    if (m_buffer.empty()) {
        if (auto file = m_file.lock())
            file->read();
    }
    std::shared_ptr<avwrap::Frame> frame;
    if (!m_buffer.empty()) {
        frame = std::move(m_buffer.front());
        m_buffer.pop_front();
    }
    for (const auto& receiver : m_frameReceivers) {
        if (frame)
            receiver->receive(frame);
        else if (m_state == State::finished)
            receiver->finish();
    }
}

}
