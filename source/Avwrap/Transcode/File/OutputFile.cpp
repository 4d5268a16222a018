#include "Avwrap/Transcode/File/OutputFile.hpp"

#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"
#include "Avwrap/Transcode/Session/Verbose.hpp"

#include <string>

namespace quillex {

namespace {

void logFlag(std::string_view opening, bool flag, std::string_view what)
{
    detail::verbose([&] {
        std::string line(opening);
        line += '`';
        line += flag ? "true" : "false";
        line += "` ";
        line += what;
        return line;
    });
}

}

std::string_view name(OutputFile::State state)
{
    return detail::nodeStateName(state);
}

std::string_view name(OutputFile::Stream::State state)
{
    return detail::nodeStateName(state);
}

std::shared_ptr<OutputFile> OutputFile::make(std::shared_ptr<avwrap::OutputFormat> format)
{
    return std::shared_ptr<OutputFile>(new OutputFile(std::move(format)));
}

void OutputFile::write(const std::shared_ptr<avwrap::Packet>& packet)
{
    detail::logState("✍️ Writing packet with ", name(m_state));
    if (m_state == State::finished)
        return;
    if (!m_isOpen)
        open();
    m_format->write(packet).rethrowIfError();
}

void OutputFile::open()
{
    logFlag("🎬 Opening file with ", m_isOpen, "opened flag");
    if (m_isOpen)
        return;
    m_format->writeHeader(std::nullopt);
    m_isOpen = true;
}

void OutputFile::flush()
{
    detail::logState("🌪 Flushing with ", name(m_state));
    if (m_state == State::finished)
        return;
    for (const auto& stream : m_streams) {
        if (stream->state() != Stream::State::finished)
            stream->flush();
    }
    if (!m_isClosed)
        close();
    m_state = State::finished;
}

void OutputFile::streamDidFinish()
{
    if (m_state == State::finished)
        return;
    for (const auto& stream : m_streams) {
        if (stream->state() != Stream::State::finished)
            return;
    }
    if (!m_isClosed)
        close();
    m_state = State::finished;
}

void OutputFile::close()
{
    logFlag("🏁 Closing file with ", m_isClosed, "closed flag");
    if (m_isOpen && !m_isClosed) {
        m_format->writeTrailer();
        m_isClosed = true;
    }
}

OutputFile::Stream::Stream(std::shared_ptr<avwrap::OutputFormatStream> primitive, std::shared_ptr<avwrap::Encoder> encoder)
    : m_primitive(std::move(primitive))
    , m_encoder(std::move(encoder))
{
}

std::shared_ptr<OutputFile::Stream> OutputFile::Stream::make(std::shared_ptr<avwrap::OutputFormatStream> primitive,
    std::shared_ptr<avwrap::Encoder> encoder)
{
    return std::shared_ptr<Stream>(new Stream(std::move(primitive), std::move(encoder)));
}

void OutputFile::Stream::configure()
{
    auto output = std::dynamic_pointer_cast<OutputFilter>(m_frameProvider.lock());
    if (!output)
        throw Error(Error::Kind::noConfigurationSource);
    m_encoder->configure(*output->primitive());
    avwrap::update(*m_primitive->codecParameters(), *m_encoder);
    m_primitive->setTimeBase(m_encoder->timeBase());
}

void OutputFile::Stream::writePacket(OutputFile* file, const std::shared_ptr<avwrap::Packet>& packet)
{
    // The stream's primitive lives inside the file's format: without the file it
    // is gone too.
    if (!file)
        return;
    packet->setStream(m_primitive->index());
    packet->rescale(m_encoder->timeBase(), m_primitive->timeBase());
    file->write(packet);
}

std::shared_ptr<avwrap::Packet> OutputFile::Stream::encode(const std::shared_ptr<avwrap::Frame>& frame)
{
    detail::logState("🤖 Encoding frame with ", name(m_state));
    if (m_state == State::finished)
        return nullptr;
    // Held for the whole call: an owner that lets go of the file while the
    // session (or its encoding stage) still encodes leaves its format to this
    // thread instead of freeing it under the packet being written.
    const auto file = m_file.lock();
    if (!m_encoder->isOpen()) {
        if (!frame)
            return nullptr;
        m_encoder->open();
    }

    if (frame) {
        State state = detail::nextState<State>(m_encoder->send(frame));
        std::shared_ptr<avwrap::Packet> packet;
        if (state != State::unavailable) {
            auto received = m_encoder->receive();
            auto next = detail::nextState<State>(received);
            if (received.isSuccess())
                packet = std::move(received).value();
            else if (state != State::finished)
                state = next;
        }
        detail::logNewState(name(state));
        if (packet)
            writePacket(file.get(), packet);
        m_state = state;
        return packet;
    }

    // The end of the stream. An encoder with delay still holds packets; they
    // are drained and written rather than lost with the encoder.
    m_encoder->flush().rethrowIfError();
    std::vector<std::shared_ptr<avwrap::Packet>> packets;
    for (;;) {
        auto received = m_encoder->receive();
        received.rethrowIfError();
        if (!received.isSuccess())
            break;
        packets.push_back(std::move(received).value());
    }
    detail::logNewState(name(State::finished));
    for (const auto& packet : packets)
        writePacket(file.get(), packet);
    m_state = State::finished;
    if (file)
        file->streamDidFinish();
    return packets.empty() ? nullptr : packets.back();
}

void OutputFile::Stream::flush()
{
    detail::logState("🌪 Flushing with ", name(m_state));
    if (m_state != State::finished)
        encode(nullptr);
}

}
