#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Sturdel/Error.hpp"

#include <string>

namespace avwrap {

// A failed FFmpeg call: the description is FFmpeg's own text for the return code
// (or, when that text is not UTF-8, a fallback naming the code and the failed step).
class FFmpegError final : public sturdel::Error {
public:
    FFmpegError(std::string description, int result);

    std::string description() const override { return m_description; }
    std::string domain() const override { return "Avwrap.Error"; }
    std::int64_t code() const override { return 0; }
    // The FFmpeg return code that failed.
    int result() const { return m_result; }

private:
    std::string m_description;
    int m_result;
};

// A codec lookup found nothing for the identifier asked for.
class CodecError final : public sturdel::Error {
public:
    enum class Kind { encoderNotFoundWithId, decoderNotFoundWithId };

    CodecError(Kind kind, AVCodecID id) : m_kind(kind), m_id(id) { }

    Kind kind() const { return m_kind; }
    AVCodecID id() const { return m_id; }

    std::string description() const override;
    std::string domain() const override { return "Avwrap.Codec.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
    AVCodecID m_id;
};

// libavfilter has no filter type of the name asked for.
class FilterError final : public sturdel::Error {
public:
    // `invalidated`: the filter's context was freed by a failed parse of its graph.
    enum class Kind { filterNotFound, invalidated };

    explicit FilterError(Kind kind = Kind::filterNotFound) : m_kind(kind) { }

    Kind kind() const { return m_kind; }
    std::string description() const override
    {
        return m_kind == Kind::filterNotFound ? "Filter not found." : "The filter was freed with its graph's filters after a failed parse.";
    }
    std::string domain() const override { return "Avwrap.Filter.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
};

// An operation met a media type it does not handle.
class MediaTypeError final : public sturdel::Error {
public:
    enum class Kind { unknown };

    explicit MediaTypeError(Kind kind = Kind::unknown) : m_kind(kind) { }

    Kind kind() const { return m_kind; }
    std::string description() const override { return "Unknown media type."; }
    std::string domain() const override { return "Avwrap.MediaType.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
};

}
