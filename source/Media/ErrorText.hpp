#pragma once

#include <exception>
#include <string>

namespace media {

// The readable text of an error held as an exception pointer: a system error's
// description, a standard exception's message, "nil" for no error at all.
std::string describeError(const std::exception_ptr& error);

// Lets tests and callers inspect the error a failed object keeps.
template<typename E>
const E* errorAs(const std::exception_ptr& error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& typed) {
        // The exception object lives as long as the exception pointer does.
        return &typed;
    } catch (...) {
        return nullptr;
    }
}

}
