#include "Media/ErrorText.hpp"

#include "Sturdel/Error.hpp"

namespace media {

std::string describeError(const std::exception_ptr& error)
{
    if (!error)
        return "nil";
    try {
        std::rethrow_exception(error);
    } catch (const sturdel::Error& systemError) {
        return systemError.description();
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

}
