#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"

#include <functional>
#include <memory>

namespace avwrap {

// FFmpeg's static description of a container format; owns nothing. Two
// definitions are equal when they wrap the same description.
class FormatDefinition : public Identifiable {
public:
    ~FormatDefinition() override = default;

protected:
    FormatDefinition() = default;
    virtual const void* description() const = 0;
    bool isEqual(const Identifiable& other) const override
    {
        auto* definition = dynamic_cast<const FormatDefinition*>(&other);
        return definition && definition->description() == description();
    }
    std::size_t identityHash() const override { return std::hash<const void*> {}(description()); }
};

class InputFormatDefinition final : public FormatDefinition {
public:
    static std::shared_ptr<InputFormatDefinition> make(const AVInputFormat* pointer)
    {
        return std::shared_ptr<InputFormatDefinition>(new InputFormatDefinition(pointer));
    }
    const AVInputFormat* pointer() const { return m_pointer; }

private:
    explicit InputFormatDefinition(const AVInputFormat* pointer) : m_pointer(pointer) { }
    const void* description() const override { return m_pointer; }
    const AVInputFormat* m_pointer;
};

class OutputFormatDefinition final : public FormatDefinition {
public:
    static std::shared_ptr<OutputFormatDefinition> make(const AVOutputFormat* pointer)
    {
        return std::shared_ptr<OutputFormatDefinition>(new OutputFormatDefinition(pointer));
    }
    const AVOutputFormat* pointer() const { return m_pointer; }
    // The raw AVFMT_ flags of the format.
    int flags() const { return m_pointer->flags; }
    // The codec FFmpeg writes video with by default in this container.
    AVCodecID videoCodec() const { return m_pointer->video_codec; }

private:
    explicit OutputFormatDefinition(const AVOutputFormat* pointer) : m_pointer(pointer) { }
    const void* description() const override { return m_pointer; }
    const AVOutputFormat* m_pointer;
};

}
