#include "Avwrap/Stream.hpp"

#include "Avwrap/Format.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/Result.hpp"

namespace avwrap {

void Stream::setCodecParameters(const AVCodecParameters& parameters)
{
    if (&parameters == m_pointer->codecpar)
        return;
    handle(avcodec_parameters_copy(m_pointer->codecpar, &parameters), false, false, "Failed to copy codec parameters.");
}

Rational Stream::guessFrameRate(const std::shared_ptr<Frame>& frame) const
{
    auto owner = m_format.lock();
    if (!owner)
        return Rational(0, 1);
    return avwrapped(av_guess_frame_rate(owner->pointer(), m_pointer, frame ? frame->pointer() : nullptr));
}

}
