#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace internal {

// How user-interface elements describe themselves in log lines: "Pressed start
// recording button in screen selector toolset view."

// The bare name of a type: no namespaces, no enclosing types, no template arguments.
std::string bareTypeName(const std::type_info& type);
// The first word (letters, digits, underscore) of a printed type name, with
// everything up to a last full stop removed; the whole name when it has no word.
std::string typeWord(std::string_view typeName);
// "startRecording" → "start Recording": a separator before each capital that is
// not first and does not follow white space. Letters keep their case.
std::string decapitalized(std::string_view text, std::string_view separator = " ");

// The description of an enumeration case: "startRecording" of "Button" → "start recording button".
std::string caseLoggerDescription(std::string_view caseName, std::string_view typeName);
// The context of a type: "ScreenSelectorToolsetViewController" → "screen selector toolset view"
// for view and window controllers; other types keep a trailing "Controller".
std::string typeLoggerContext(std::string_view typeName, bool isViewOrWindowController);

class LoggerDescribable {
public:
    virtual ~LoggerDescribable() = default;
    // By default the object's type name split into lower-case words.
    virtual std::string loggerDescription() const;
};

class LoggerContextual {
public:
    virtual ~LoggerContextual() = default;
    // By default the object's type name split into lower-case words, without a
    // trailing "Controller" when `isViewOrWindowController()`.
    virtual std::string loggerContext() const;
    // View and window controllers answer true.
    virtual bool isViewOrWindowController() const { return false; }
};

class Loggable : public LoggerDescribable {
public:
    virtual void log(const LoggerContextual* context) const = 0;
};

// Logs a press of the element at the event level of the default logger:
// "Pressed <description> in <context>." or, without a context, "Pressed <description>.".
class PressableLoggable : public Loggable {
public:
    void log(const LoggerContextual* context) const override;
};

// A pressable enumeration case, named by its case and type names, as buttons and
// menu items of the application are: `PressableCase("startRecording", "Button")`.
class PressableCase final : public PressableLoggable {
public:
    PressableCase(std::string caseName, std::string typeName)
        : m_caseName(std::move(caseName)), m_typeName(std::move(typeName)) { }
    std::string loggerDescription() const override { return caseLoggerDescription(m_caseName, m_typeName); }

private:
    std::string m_caseName;
    std::string m_typeName;
};

}
