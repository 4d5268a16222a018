#include "Avwrap/SampleFormat.hpp"

namespace avwrap {

std::string SampleFormat::name() const
{
    const char* name = av_get_sample_fmt_name(native());
    return name ? std::string(name) : std::string();
}

}
