#include "Avwrap/Packet.hpp"

namespace avwrap {

Packet::Packet()
    : m_pointer(av_packet_alloc())
{
}

Packet::~Packet()
{
    av_packet_free(&m_pointer);
}

void Packet::rescale(Rational from, Rational to)
{
    av_packet_rescale_ts(m_pointer, from.native(), to.native());
}

}
