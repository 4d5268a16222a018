#pragma once

#include <utility>
#include <variant>

namespace platform::reactive {

// The outcome of one piece of work: a value or an error.
template<typename Value, typename Error>
class Result {
public:
    static Result success(Value value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(Error error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool isSuccess() const { return m_storage.index() == 0; }
    const Value* value() const { return std::get_if<0>(&m_storage); }
    const Error* error() const { return std::get_if<1>(&m_storage); }

    bool operator==(const Result&) const = default;

private:
    template<std::size_t Index, typename Argument>
    Result(std::in_place_index_t<Index> index, Argument&& argument) : m_storage(index, std::forward<Argument>(argument)) { }

    std::variant<Value, Error> m_storage;
};

}
