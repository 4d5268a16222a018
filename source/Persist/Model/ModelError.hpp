#pragma once

#include "Sturdel/Error.hpp"

namespace persist {

// The object operations' error, compared by case.
class ModelError : public sturdel::Error {
public:
    enum class Kind { cannotCreate = 0, cannotEdit = 1, cannotFetch = 2 };

    explicit ModelError(Kind kind) : m_kind(kind) { }

    Kind kind() const { return m_kind; }
    friend bool operator==(const ModelError& a, const ModelError& b) { return a.m_kind == b.m_kind; }

    std::string description() const override;
    std::string domain() const override { return "ModelError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
};

}

template<>
struct std::hash<persist::ModelError> {
    std::size_t operator()(const persist::ModelError& error) const noexcept { return static_cast<std::size_t>(error.kind()); }
};
