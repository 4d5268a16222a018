#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace avwrap {

// The three outcomes of an FFmpeg call that did not fail.
enum class Status { success, retry, eof };

// Maps an FFmpeg return code. Try-again (only when `retry`) and end of stream
// (only when `eof`) are outcomes; any other negative code throws FFmpegError with
// FFmpeg's text for it. `message` names the step, used only in the fallback text.
Status handle(int result, bool retry, bool eof, std::optional<std::string_view> message);

namespace detail {
// Whether FFmpeg's text for a code can be used as it is.
bool isValidUTF8(std::string_view text);
// The text used when FFmpeg's own is not UTF-8.
std::string fallbackDescription(int result, std::optional<std::string_view> message);
}

// The value of operations that only succeed or not.
struct Empty {
    bool operator==(const Empty&) const = default;
};

// The outcome of frame and packet traffic: a value, an error (never thrown at the
// caller), nothing for now, or the end of the stream.
template<typename Value = Empty>
class Result {
public:
    enum class Case { success, error, unavailable, eof };

    static Result success(Value value = Value {}) { return Result(Case::success, std::move(value), nullptr); }
    static Result error(std::exception_ptr error) { return Result(Case::error, Value {}, std::move(error)); }
    static Result unavailable() { return Result(Case::unavailable, Value {}, nullptr); }
    static Result eof() { return Result(Case::eof, Value {}, nullptr); }

    Case kind() const { return m_case; }
    bool isSuccess() const { return m_case == Case::success; }
    bool isError() const { return m_case == Case::error; }
    bool isUnavailable() const { return m_case == Case::unavailable; }
    bool isEof() const { return m_case == Case::eof; }

    // Only for a success.
    const Value& value() const& { return m_value; }
    Value& value() & { return m_value; }
    Value&& value() && { return std::move(m_value); }

    // The error of an `error` result; null otherwise.
    const std::exception_ptr& exception() const { return m_error; }
    // Throws the carried error, if any.
    void rethrowIfError() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    Result(Case kind, Value value, std::exception_ptr error)
        : m_case(kind)
        , m_value(std::move(value))
        , m_error(std::move(error))
    {
    }

    Case m_case;
    // Default-constructed unless a success (values are pointers or small records).
    Value m_value;
    std::exception_ptr m_error;
};

// The one mapping from a return code to a Result: success carries `value`,
// try-again becomes `unavailable`, end of stream `eof`, a failure `error`.
template<typename Value>
Result<Value> makeResult(int code, bool retry, bool eof, Value value)
{
    try {
        switch (handle(code, retry, eof, std::nullopt)) {
        case Status::success:
            return Result<Value>::success(std::move(value));
        case Status::retry:
            return Result<Value>::unavailable();
        case Status::eof:
            return Result<Value>::eof();
        }
    } catch (...) {
        return Result<Value>::error(std::current_exception());
    }
    return Result<Value>::error(nullptr);
}

inline Result<> makeResult(int code, bool retry, bool eof)
{
    return makeResult(code, retry, eof, Empty {});
}

}
