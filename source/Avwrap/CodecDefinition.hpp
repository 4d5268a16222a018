#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"
#include "Avwrap/PixelFormat.hpp"
#include "Avwrap/SampleFormat.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace avwrap {

// FFmpeg's static description of a codec, found by identifier or name; owns
// nothing. Two wrappers of the same codec are equal.
class CodecDefinition final : public Identifiable {
public:
    // The raw AV_CODEC_FLAG_ bits of a codec context.
    struct Flags {
        int rawValue = 0;
        bool contains(Flags other) const { return (rawValue & other.rawValue) == other.rawValue; }
        bool operator==(const Flags&) const = default;
    };

    static std::shared_ptr<CodecDefinition> make(const AVCodec* pointer);
    // Null when FFmpeg has no such codec.
    static std::shared_ptr<CodecDefinition> encoder(AVCodecID id);
    static std::shared_ptr<CodecDefinition> encoder(const std::string& name);
    static std::shared_ptr<CodecDefinition> decoder(AVCodecID id);
    static std::shared_ptr<CodecDefinition> decoder(const std::string& name);

    const AVCodec* pointer() const { return m_pointer; }

    // The formats the codec declares, in FFmpeg's order; empty when it declares none.
    std::vector<PixelFormat> pixelFormats() const;
    std::vector<SampleFormat> sampleFormats() const;

private:
    explicit CodecDefinition(const AVCodec* pointer) : m_pointer(pointer) { }

    bool isEqual(const Identifiable& other) const override
    {
        auto* definition = dynamic_cast<const CodecDefinition*>(&other);
        return definition && definition->m_pointer == m_pointer;
    }
    std::size_t identityHash() const override { return std::hash<const void*> {}(m_pointer); }

    const AVCodec* m_pointer;
};

}
