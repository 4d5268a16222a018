#pragma once

#include <concepts>
#include <string>
#include <type_traits>

namespace internal {

// A borrowed reference to a callable that returns the text of a log line. It is
// called at most once, and only when the line is really written; it must not
// outlive the callable (it is made and used within one `log` call).
class MessageBuilder {
public:
    template<typename Builder>
        requires(!std::same_as<std::remove_cvref_t<Builder>, MessageBuilder>
                 && std::is_invocable_v<Builder&> && std::convertible_to<std::invoke_result_t<Builder&>, std::string>)
    MessageBuilder(Builder&& builder) // NOLINT: implicit on purpose, call sites pass lambdas
        : m_builder(const_cast<void*>(static_cast<const void*>(&builder)))
        , m_call([](void* object) -> std::string { return (*static_cast<std::remove_reference_t<Builder>*>(object))(); })
    {
    }

    std::string operator()() const { return m_call(m_builder); }

private:
    void* m_builder;
    std::string (*m_call)(void*);
};

}
