#pragma once

#include "Avwrap/PixelFormat.hpp"
#include "Avwrap/Rational.hpp"
#include "Avwrap/SampleFormat.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading and writing the FFmpeg options of an object that carries them (an
// AVFilterContext and its filter's private options), by name. Every call searches
// the object and its children (AV_OPT_SEARCH_CHILDREN). Reads never fail: an
// unset or missing option reads as the stated default. A write FFmpeg refuses logs
// a warning naming the option and is otherwise ignored. The caller keeps the
// object on one thread at a time.
namespace avwrap::options {

std::int64_t getInteger(void* object, const char* name);                      // 0
void setInteger(void* object, const char* name, std::int64_t value);

std::optional<std::string> getText(void* object, const char* name);          // none when missing
void setText(void* object, const char* name, const std::string& value);

Rational getRational(void* object, const char* name);                        // 0/0
void setRational(void* object, const char* name, Rational value);

PixelFormat getPixelFormat(void* object, const char* name);                  // none (−1)
void setPixelFormat(void* object, const char* name, PixelFormat value);

SampleFormat getSampleFormat(void* object, const char* name);                // none (−1)
void setSampleFormat(void* object, const char* name, SampleFormat value);

// Binary list options: the entries lie back to back, `width` bytes each.
// An empty list sets an empty option; a missing option reads as an empty list.
std::vector<std::uint8_t> getBinary(void* object, const char* name);
void setBinary(void* object, const char* name, const void* data, std::size_t byteLength);

std::vector<std::int32_t> getList32(void* object, const char* name);
void setList32(void* object, const char* name, const std::vector<std::int32_t>& values);
std::vector<std::int64_t> getList64(void* object, const char* name);
void setList64(void* object, const char* name, const std::vector<std::int64_t>& values);

// Pixel and sample formats as the 32-bit entries of a list option, and back.
template<typename Format>
std::vector<std::int32_t> rawValues(const std::vector<Format>& formats)
{
    std::vector<std::int32_t> values;
    values.reserve(formats.size());
    for (const auto& format : formats)
        values.push_back(format.rawValue);
    return values;
}

template<typename Format>
std::vector<Format> fromRawValues(const std::vector<std::int32_t>& values)
{
    std::vector<Format> formats;
    formats.reserve(values.size());
    for (auto value : values)
        formats.push_back(Format(value));
    return formats;
}

}
