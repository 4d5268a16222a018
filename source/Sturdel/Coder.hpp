#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace sturdel {

// Value coders: `Wrapped` is the form a value exposes, `Unwrapped` the form its
// source stores. (Unrelated to the media codecs of Avwrap.)
template<typename WrappedType, typename UnwrappedType>
class Decoder {
public:
    using Wrapped = WrappedType;
    using Unwrapped = UnwrappedType;

    virtual ~Decoder() = default;
    virtual Wrapped decode(const Unwrapped& value) const = 0;
};

template<typename WrappedType, typename UnwrappedType>
class Encoder {
public:
    using Wrapped = WrappedType;
    using Unwrapped = UnwrappedType;

    virtual ~Encoder() = default;
    virtual Unwrapped encode(const Wrapped& value) const = 0;
};

template<typename WrappedType, typename UnwrappedType>
class Coder : public Decoder<WrappedType, UnwrappedType>, public Encoder<WrappedType, UnwrappedType> {
public:
    using Wrapped = WrappedType;
    using Unwrapped = UnwrappedType;
};

template<typename Wrapped, typename Unwrapped>
class BlockDecoder final : public Decoder<Wrapped, Unwrapped> {
public:
    using Block = std::function<Wrapped(const Unwrapped&)>;

    explicit BlockDecoder(Block decoder)
        : m_decoder(std::move(decoder))
    {
    }
    static std::shared_ptr<BlockDecoder> make(Block decoder) { return std::make_shared<BlockDecoder>(std::move(decoder)); }

    Wrapped decode(const Unwrapped& value) const override { return m_decoder(value); }

private:
    Block m_decoder;
};

template<typename Wrapped, typename Unwrapped>
class BlockEncoder final : public Encoder<Wrapped, Unwrapped> {
public:
    using Block = std::function<Unwrapped(const Wrapped&)>;

    explicit BlockEncoder(Block encoder)
        : m_encoder(std::move(encoder))
    {
    }
    static std::shared_ptr<BlockEncoder> make(Block encoder) { return std::make_shared<BlockEncoder>(std::move(encoder)); }

    Unwrapped encode(const Wrapped& value) const override { return m_encoder(value); }

private:
    Block m_encoder;
};

template<typename Wrapped, typename Unwrapped>
class BlockCoder final : public Coder<Wrapped, Unwrapped> {
public:
    using DecodeBlock = std::function<Wrapped(const Unwrapped&)>;
    using EncodeBlock = std::function<Unwrapped(const Wrapped&)>;

    BlockCoder(DecodeBlock decoder, EncodeBlock encoder)
        : m_decoder(std::move(decoder))
        , m_encoder(std::move(encoder))
    {
    }
    static std::shared_ptr<BlockCoder> make(DecodeBlock decoder, EncodeBlock encoder)
    {
        return std::make_shared<BlockCoder>(std::move(decoder), std::move(encoder));
    }

    Wrapped decode(const Unwrapped& value) const override { return m_decoder(value); }
    Unwrapped encode(const Wrapped& value) const override { return m_encoder(value); }

private:
    DecodeBlock m_decoder;
    EncodeBlock m_encoder;
};

}
