#include "Platform/Foundation/QueuedBlock.hpp"

#include "Sturdel/Error.hpp"
#include "Sturdel/Fatal.hpp"

#include <exception>
#include <string>

namespace platform::foundation {

namespace {

[[noreturn]] void stop(std::string_view label, std::string_view description)
{
    std::string sentence = "A block on queue \"";
    sentence.append(label);
    sentence.append("\" threw: ");
    sentence.append(description);
    sturdel::fatal(sentence);
}

template<typename Work>
void runGuarded(std::string_view label, Work& block)
{
    try {
        block();
    } catch (const sturdel::Error& error) {
        stop(label, error.description());
    } catch (const std::exception& error) {
        stop(label, error.what());
    } catch (...) {
        stop(label, "an exception of unknown type");
    }
}

}

void runQueuedBlock(std::string_view label, const std::function<void()>& block)
{
    runGuarded(label, block);
}

void runQueuedBlock(std::string_view label, Block& block)
{
    runGuarded(label, block);
}

}
