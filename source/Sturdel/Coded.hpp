#pragma once

#include "Sturdel/Coder.hpp"
#include "Sturdel/Mutable.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace sturdel {

namespace detail {

// Reads decode the source's stored form afresh each time (nothing is cached);
// observers hear every stored form the source reports, decoded.
template<typename Value, typename Source>
auto decodingGetter(std::shared_ptr<Source> source, std::shared_ptr<Decoder<Value, typename Source::Wrapped>> decoder)
{
    return [source = std::move(source), decoder = std::move(decoder)] { return decoder->decode(source->get()); };
}

template<typename Value, typename Source>
ObserverRegistration<Value> decodingRegistration(std::shared_ptr<Source> source,
    std::shared_ptr<Decoder<Value, typename Source::Wrapped>> decoder)
{
    using Unwrapped = typename Source::Wrapped;
    return [source = std::move(source), decoder = std::move(decoder)](Observer<Value> observer) {
        return source->observe([observer = std::move(observer), decoder](const Unwrapped& stored) {
            observer(decoder->decode(stored));
        });
    };
}

}

// A read-only value that exposes the decoded form of its source's stored form and
// delegates observation to the source. Keeps the source alive.
template<typename Value>
class ImmutableCoded : public Immutable<Value> {
public:
    template<typename Source>
        requires std::derived_from<Source, Readable<typename Source::Wrapped>>
    static std::shared_ptr<ImmutableCoded> make(std::shared_ptr<Source> source,
        std::shared_ptr<Decoder<Value, typename Source::Wrapped>> decoder)
    {
        auto getter = detail::decodingGetter<Value>(source, decoder);
        auto registration = detail::decodingRegistration<Value>(std::move(source), std::move(decoder));
        return std::shared_ptr<ImmutableCoded>(new ImmutableCoded(std::move(getter), std::move(registration)));
    }

    template<typename Source>
        requires std::derived_from<Source, Readable<typename Source::Wrapped>>
    static std::shared_ptr<ImmutableCoded> make(std::shared_ptr<Source> source,
        std::function<Value(const typename Source::Wrapped&)> decode)
    {
        return make(std::move(source), BlockDecoder<Value, typename Source::Wrapped>::make(std::move(decode)));
    }

protected:
    ImmutableCoded(typename Immutable<Value>::Getter getter, ObserverRegistration<Value> registration)
        : Immutable<Value>(std::move(getter), std::move(registration))
    {
    }
};

// A writable coded value: writes store the encoded form into the source, whose own
// observers then report it. A coder error passes on to the caller: a failed encode
// leaves the source untouched; a failed decode reaches the reader, or, for an
// observer, the writer of the source (after the source's other observers ran).
template<typename Value>
class MutableCoded : public Mutable<Value> {
public:
    template<typename Source>
        requires std::derived_from<Source, Writable<typename Source::Wrapped>>
    static std::shared_ptr<MutableCoded> make(std::shared_ptr<Source> source,
        std::shared_ptr<Coder<Value, typename Source::Wrapped>> coder)
    {
        auto getter = detail::decodingGetter<Value>(source, coder);
        auto setter = [source, coder](const Value& value) { source->set(coder->encode(value)); };
        auto registration = detail::decodingRegistration<Value>(std::move(source), std::move(coder));
        return std::shared_ptr<MutableCoded>(
            new MutableCoded(std::move(getter), std::move(setter), std::move(registration)));
    }

    template<typename Source>
        requires std::derived_from<Source, Writable<typename Source::Wrapped>>
    static std::shared_ptr<MutableCoded> make(std::shared_ptr<Source> source,
        std::function<Value(const typename Source::Wrapped&)> decode,
        std::function<typename Source::Wrapped(const Value&)> encode)
    {
        return make(std::move(source),
            std::shared_ptr<Coder<Value, typename Source::Wrapped>>(
                BlockCoder<Value, typename Source::Wrapped>::make(std::move(decode), std::move(encode))));
    }

protected:
    MutableCoded(typename Mutable<Value>::Getter getter, typename Mutable<Value>::Setter setter,
        ObserverRegistration<Value> registration)
        : Mutable<Value>(std::move(getter), std::move(setter), std::move(registration))
    {
    }
};

// `source.coded(coder)`: a MutableCoded when the source is writable and the coder
// encodes too, otherwise an ImmutableCoded.
template<typename Source, typename CoderType>
    requires std::derived_from<CoderType, Decoder<typename CoderType::Wrapped, typename Source::Wrapped>>
auto coded(const std::shared_ptr<Source>& source, const std::shared_ptr<CoderType>& coder)
{
    using Wrapped = typename CoderType::Wrapped;
    using Unwrapped = typename Source::Wrapped;
    if constexpr (std::derived_from<Source, Writable<Unwrapped>> && std::derived_from<CoderType, Coder<Wrapped, Unwrapped>>)
        return MutableCoded<Wrapped>::make(source, std::shared_ptr<Coder<Wrapped, Unwrapped>>(coder));
    else
        return ImmutableCoded<Wrapped>::make(source, std::shared_ptr<Decoder<Wrapped, Unwrapped>>(coder));
}

// `source.coded(decode)`: a read-only coded value through a BlockDecoder.
template<typename Source, typename Decode>
    requires std::invocable<Decode&, const typename Source::Wrapped&>
auto coded(const std::shared_ptr<Source>& source, Decode decode)
{
    using Wrapped = std::decay_t<std::invoke_result_t<Decode&, const typename Source::Wrapped&>>;
    return ImmutableCoded<Wrapped>::make(source, std::function<Wrapped(const typename Source::Wrapped&)>(std::move(decode)));
}

// `source.coded(decode, encode)`: a writable coded value through a BlockCoder.
template<typename Source, typename Decode, typename Encode>
    requires std::invocable<Decode&, const typename Source::Wrapped&>
auto coded(const std::shared_ptr<Source>& source, Decode decode, Encode encode)
{
    using Unwrapped = typename Source::Wrapped;
    using Wrapped = std::decay_t<std::invoke_result_t<Decode&, const Unwrapped&>>;
    return MutableCoded<Wrapped>::make(source, std::function<Wrapped(const Unwrapped&)>(std::move(decode)),
        std::function<Unwrapped(const Wrapped&)>(std::move(encode)));
}

}
