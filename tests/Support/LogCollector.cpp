#include "Support/LogCollector.hpp"

namespace support {

void LogCollector::write(std::string_view line)
{
    std::lock_guard guard(m_mutex);
    m_lines.emplace_back(line);
}

std::vector<std::string> LogCollector::lines() const
{
    std::lock_guard guard(m_mutex);
    return m_lines;
}

std::string LogCollector::text() const
{
    std::lock_guard guard(m_mutex);
    std::string text;
    for (const auto& line : m_lines)
        text += line;
    return text;
}

void LogCollector::clear()
{
    std::lock_guard guard(m_mutex);
    m_lines.clear();
}

DefaultLogScope::DefaultLogScope()
    : m_previous(internal::Logger::defaultInstance())
{
    internal::Logger::setDefaultInstance(internal::Logger::make(true, collector));
}

DefaultLogScope::~DefaultLogScope()
{
    internal::Logger::setDefaultInstance(m_previous);
}

}
