#pragma once

#include "Bindle/ObjectLifetime.hpp"

#include <memory>

namespace bindle {

template<typename Base>
struct Reactive;

// Places where other libraries group their own operations for a base type, by specialising
// (or writing free functions over) these. Bindle puts nothing in them.
template<typename Base>
struct Binds {
    std::shared_ptr<Base> base;
    Reactive<Base> reactive() const { return Reactive<Base> { base }; }
};

template<typename Base>
struct Signals {
    std::shared_ptr<Base> base;
    Reactive<Base> reactive() const { return Reactive<Base> { base }; }
};

template<typename Base>
struct Producers {
    std::shared_ptr<Base> base;
    Reactive<Base> reactive() const { return Reactive<Base> { base }; }
};

// The reactive extension of an object: the namespaces, and its lifetime.
template<typename Base>
struct Reactive {
    std::shared_ptr<Base> base;

    Binds<Base> bind() const { return Binds<Base> { base }; }
    Signals<Base> signal() const { return Signals<Base> { base }; }
    Producers<Base> producer() const { return Producers<Base> { base }; }
    LifetimePtr lifetime() const { return lifetimeOf(base); }
};

template<typename Base>
Reactive<Base> reactive(std::shared_ptr<Base> base)
{
    return Reactive<Base> { std::move(base) };
}

}
