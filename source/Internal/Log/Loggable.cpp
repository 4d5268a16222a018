#include "Internal/Log/Loggable.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/UnicodeText.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace internal {

namespace {

bool isWordCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9') || character == '_';
}

std::string wordsInLowerCase(std::string_view text)
{
    return platform::foundation::lowercased(decapitalized(text));
}

}

std::string bareTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Template arguments go first, so that "::" inside them is not taken for ours.
    if (auto open = name.find('<'); open != std::string::npos)
        name.erase(open);
    if (auto scope = name.rfind("::"); scope != std::string::npos)
        name.erase(0, scope + 2);
    return name;
}

std::string typeWord(std::string_view typeName)
{
    std::string word;
    auto start = std::find_if(typeName.begin(), typeName.end(), isWordCharacter);
    if (start == typeName.end()) {
        word = std::string(typeName);
    } else {
        auto end = std::find_if_not(start, typeName.end(), isWordCharacter);
        word = std::string(start, end);
    }
    if (auto dot = word.rfind('.'); dot != std::string::npos && dot > 0)
        word.erase(0, dot + 1);
    return word;
}

std::string decapitalized(std::string_view text, std::string_view separator)
{
    return platform::foundation::separatingUppercaseLetters(text, separator);
}

std::string caseLoggerDescription(std::string_view caseName, std::string_view typeName)
{
    std::string text(caseName);
    text.push_back(' ');
    text.append(typeWord(typeName));
    return wordsInLowerCase(text);
}

std::string typeLoggerContext(std::string_view typeName, bool isViewOrWindowController)
{
    std::string word = typeWord(typeName);
    constexpr std::string_view suffix = "Controller";
    if (isViewOrWindowController && word.ends_with(suffix))
        word.erase(word.size() - suffix.size());
    return wordsInLowerCase(word);
}

std::string LoggerDescribable::loggerDescription() const
{
    return wordsInLowerCase(typeWord(bareTypeName(typeid(*this))));
}

std::string LoggerContextual::loggerContext() const
{
    return typeLoggerContext(bareTypeName(typeid(*this)), isViewOrWindowController());
}

void PressableLoggable::log(const LoggerContextual* context) const
{
    Logger::defaultInstance()->logEvent([&] {
        std::string message = "Pressed ";
        message.append(loggerDescription());
        if (context) {
            message.append(" in ");
            message.append(context->loggerContext());
        }
        message.push_back('.');
        return message;
    });
}

}
