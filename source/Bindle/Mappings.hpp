#pragma once

#include "Bindle/ObjectLifetime.hpp"

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/SignalProducer.hpp"

#include <memory>
#include <tuple>
#include <utility>

namespace bindle {

// The same stream with each value replaced by the unit value; a stream of unit values is
// returned as it is. (`void` is a keyword, hence the name.)
template<typename Stream>
auto toVoid(const Stream& stream)
{
    return stream.toVoid();
}

namespace detail {

template<typename Object, typename Value>
struct Extended {
    using Type = std::pair<std::shared_ptr<Object>, Value>;
    static Type make(std::shared_ptr<Object> object, const Value& value) { return Type(std::move(object), value); }
};
template<typename Object>
struct Extended<Object, platform::reactive::Unit> {
    using Type = std::shared_ptr<Object>;
    static Type make(std::shared_ptr<Object> object, const platform::reactive::Unit&) { return object; }
};
template<typename Object, typename A, typename B>
struct Extended<Object, std::pair<A, B>> {
    using Type = std::tuple<std::shared_ptr<Object>, A, B>;
    static Type make(std::shared_ptr<Object> object, const std::pair<A, B>& value) { return Type(std::move(object), value.first, value.second); }
};

}

// The stream limited to `object`'s lifetime, each value paired with the object (object
// first; for unit values the object alone; for pairs a triple). It completes with the
// object only when the object's type says when it ends (ProvidesLifetime). The object is
// held weakly and read at each value; a value that finds it gone is dropped.
template<typename Stream, typename Object>
auto extend(const Stream& stream, const std::shared_ptr<Object>& object)
{
    using Value = typename Stream::ValueType;
    using Mapping = detail::Extended<Object, Value>;
    auto lifetime = lifetimeOf(object);
    auto limited = lifetime ? stream.takeDuring(lifetime) : stream;
    std::weak_ptr<Object> weakObject = object;
    return limited.filterMap([weakObject](const Value& value) -> std::optional<typename Mapping::Type> {
        if (auto strongObject = weakObject.lock())
            return Mapping::make(std::move(strongObject), value);
        return std::nullopt;
    });
}

}
