#include "Avwrap/Frame.hpp"

#include "Avwrap/Result.hpp"

namespace avwrap {

static_assert(AV_NUM_DATA_POINTERS == 8);

Frame::Frame()
    : m_pointer(av_frame_alloc())
{
}

Frame::~Frame()
{
    av_frame_free(&m_pointer);
}

std::optional<std::int64_t> Frame::pts() const
{
    if (m_pointer->pts == AV_NOPTS_VALUE)
        return std::nullopt;
    return m_pointer->pts;
}

void Frame::setPts(std::optional<std::int64_t> pts)
{
    m_pointer->pts = pts.value_or(AV_NOPTS_VALUE);
}

std::array<std::optional<AVBufferRef>, AV_NUM_DATA_POINTERS> Frame::buffer(std::optional<int> alignment)
{
    if (!m_pointer->buf[0] && alignment)
        handle(av_frame_get_buffer(m_pointer, *alignment), false, false, std::nullopt);

    std::array<std::optional<AVBufferRef>, AV_NUM_DATA_POINTERS> buffers;
    for (int index = 0; index < AV_NUM_DATA_POINTERS; ++index) {
        if (m_pointer->buf[index])
            buffers[index] = *m_pointer->buf[index];
    }
    return buffers;
}

}
