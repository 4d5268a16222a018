#include "Avwrap/OptionSupporting.hpp"

#include "Avwrap/Log.hpp"

#include <cstring>
#include <limits>

namespace avwrap::options {

namespace {

constexpr int searchFlags = AV_OPT_SEARCH_CHILDREN;

// FFmpeg refusing a write is not an error of the caller's operation, but it must
// not pass unseen: the line names the option and FFmpeg's reason.
void checkWrite(int result, const char* name)
{
    if (result >= 0)
        return;
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, reason, sizeof reason);
    std::string line = "Failed to set option \"";
    line += name;
    line += "\": ";
    line += reason;
    Log::defaultInstance()->log(Log::Level::warning, line);
}

}

std::int64_t getInteger(void* object, const char* name)
{
    std::int64_t value = 0;
    av_opt_get_int(object, name, searchFlags, &value);
    return value;
}

void setInteger(void* object, const char* name, std::int64_t value)
{
    checkWrite(av_opt_set_int(object, name, value, searchFlags), name);
}

std::optional<std::string> getText(void* object, const char* name)
{
    std::uint8_t* value = nullptr;
    if (av_opt_get(object, name, searchFlags, &value) < 0 || !value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    av_free(value);
    return text;
}

void setText(void* object, const char* name, const std::string& value)
{
    checkWrite(av_opt_set(object, name, value.c_str(), searchFlags), name);
}

Rational getRational(void* object, const char* name)
{
    AVRational value { 0, 0 };
    av_opt_get_q(object, name, searchFlags, &value);
    return avwrapped(value);
}

void setRational(void* object, const char* name, Rational value)
{
    checkWrite(av_opt_set_q(object, name, value.native(), searchFlags), name);
}

PixelFormat getPixelFormat(void* object, const char* name)
{
    AVPixelFormat value = AV_PIX_FMT_NONE;
    av_opt_get_pixel_fmt(object, name, searchFlags, &value);
    return avwrapped(value);
}

void setPixelFormat(void* object, const char* name, PixelFormat value)
{
    checkWrite(av_opt_set_pixel_fmt(object, name, value.native(), searchFlags), name);
}

SampleFormat getSampleFormat(void* object, const char* name)
{
    AVSampleFormat value = AV_SAMPLE_FMT_NONE;
    av_opt_get_sample_fmt(object, name, searchFlags, &value);
    return avwrapped(value);
}

void setSampleFormat(void* object, const char* name, SampleFormat value)
{
    checkWrite(av_opt_set_sample_fmt(object, name, value.native(), searchFlags), name);
}

std::vector<std::uint8_t> getBinary(void* object, const char* name)
{
    void* target = nullptr;
    const AVOption* option = av_opt_find2(object, name, nullptr, 0, searchFlags, &target);
    if (!option || !target || option->type != AV_OPT_TYPE_BINARY)
        return {};
    // A binary option's storage is the array's address followed by its byte length.
    auto* storage = static_cast<std::uint8_t*>(target) + option->offset;
    std::uint8_t* data = nullptr;
    int length = 0;
    std::memcpy(&data, storage, sizeof data);
    std::memcpy(&length, storage + sizeof data, sizeof length);
    if (!data || length <= 0)
        return {};
    return std::vector<std::uint8_t>(data, data + length);
}

void setBinary(void* object, const char* name, const void* data, std::size_t byteLength)
{
    // Longer lists do not fit FFmpeg's 32-bit length: a caller error.
    if (byteLength > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        checkWrite(AVERROR(ERANGE), name);
        return;
    }
    checkWrite(av_opt_set_bin(object, name, static_cast<const std::uint8_t*>(data), static_cast<int>(byteLength), searchFlags), name);
}

std::vector<std::int32_t> getList32(void* object, const char* name)
{
    auto bytes = getBinary(object, name);
    std::vector<std::int32_t> values(bytes.size() / sizeof(std::int32_t));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(std::int32_t));
    return values;
}

void setList32(void* object, const char* name, const std::vector<std::int32_t>& values)
{
    setBinary(object, name, values.data(), values.size() * sizeof(std::int32_t));
}

std::vector<std::int64_t> getList64(void* object, const char* name)
{
    auto bytes = getBinary(object, name);
    std::vector<std::int64_t> values(bytes.size() / sizeof(std::int64_t));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(std::int64_t));
    return values;
}

void setList64(void* object, const char* name, const std::vector<std::int64_t>& values)
{
    setBinary(object, name, values.data(), values.size() * sizeof(std::int64_t));
}

}
