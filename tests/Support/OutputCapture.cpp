#include "Support/OutputCapture.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace support {

namespace {

void flush(int descriptor)
{
    std::fflush(descriptor == 1 ? stdout : stderr);
}

}

OutputCapture::OutputCapture(Stream stream)
    : m_descriptor(static_cast<int>(stream))
{
    flush(m_descriptor);
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-output-XXXXXX").string();
    int file = ::mkstemp(pattern.data());
    if (file < 0)
        std::abort();
    m_path = pattern;
    m_savedDescriptor = ::dup(m_descriptor);
    ::dup2(file, m_descriptor);
    ::close(file);
}

OutputCapture::~OutputCapture()
{
    finish();
}

std::string OutputCapture::finish()
{
    if (m_finished)
        return {};
    m_finished = true;
    flush(m_descriptor);
    ::dup2(m_savedDescriptor, m_descriptor);
    ::close(m_savedDescriptor);
    std::ifstream stream(m_path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    std::filesystem::remove(m_path);
    return text.str();
}

std::string capturedStandardError(const std::function<void()>& body)
{
    OutputCapture capture(OutputCapture::Stream::standardError);
    body();
    return capture.finish();
}

}
