#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

namespace bindle {

namespace detail {

template<typename T>
std::string typeName()
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(T).name();
    std::free(demangled);
    return name;
}

}

// The typed accessor of one property of a `Base` object: reads it, and for the writable
// kind writes it. It may carry the property's observable name (the Qt property whose
// NOTIFY signal reports its changes). Immutable value; copy freely.
template<typename Base, typename Value>
struct PropertyAccessor {
    using Getter = std::function<Value(const Base&)>;
    using Setter = std::function<void(Base&, const Value&)>;

    // Without a name no empty optional string is made at the call: GCC 12 at -O3 takes
    // the destruction of that temporary for a read of an uninitialised string.
    explicit PropertyAccessor(Getter get)
        : get(std::move(get))
    {
    }
    PropertyAccessor(Getter get, std::optional<std::string> name)
        : get(std::move(get))
        , name(std::move(name))
    {
    }
    PropertyAccessor(Getter get, Setter set, std::optional<std::string> name = std::nullopt)
        : get(std::move(get))
        , set(std::move(set))
        , name(std::move(name))
    {
    }

    // A readable accessor over a const member function, e.g. `accessor(&Player::rate, "rate")`.
    template<typename Result>
    static PropertyAccessor of(Result (Base::*getter)() const, std::optional<std::string> name = std::nullopt)
    {
        return PropertyAccessor([getter](const Base& base) { return Value((base.*getter)()); }, std::move(name));
    }
    // A writable accessor over a getter and a setter.
    template<typename Result, typename Argument>
    static PropertyAccessor of(Result (Base::*getter)() const, void (Base::*setter)(Argument), std::optional<std::string> name = std::nullopt)
    {
        return PropertyAccessor([getter](const Base& base) { return Value((base.*getter)()); },
            [setter](Base& base, const Value& value) { (base.*setter)(value); }, std::move(name));
    }
    // An accessor over a data member.
    static PropertyAccessor of(Value Base::*member, std::optional<std::string> name = std::nullopt)
    {
        return PropertyAccessor([member](const Base& base) { return base.*member; },
            [member](Base& base, const Value& value) { base.*member = value; }, std::move(name));
    }

    bool isWritable() const { return static_cast<bool>(set); }

    // How the accessor prints in log lines.
    std::string description() const
    {
        return "\\" + detail::typeName<Base>() + "." + (name ? *name : "<" + detail::typeName<Value>() + ">");
    }

    Getter get;
    Setter set;
    std::optional<std::string> name;
};

}
