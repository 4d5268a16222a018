#include "Platform/Network/MultipartFormData.hpp"

namespace platform::network {

namespace {

std::string escaped(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': result += "%22"; break;
        case '\r': result += "%0D"; break;
        case '\n': result += "%0A"; break;
        default: result += c; break;
        }
    }
    return result;
}

}

void MultipartFormData::append(std::string data, std::string name, std::optional<std::string> fileName, std::optional<std::string> mimeType)
{
    m_parts.push_back(Part { std::move(name), std::move(fileName), std::move(mimeType), std::move(data) });
}

void MultipartFormData::append(std::filesystem::path file, std::string name, std::optional<std::string> fileName, std::optional<std::string> mimeType)
{
    m_parts.push_back(Part { std::move(name), std::move(fileName), std::move(mimeType), std::move(file) });
}

std::string MultipartFormData::contentDisposition(const Part& part)
{
    std::string value = "form-data; name=\"" + escaped(part.name) + "\"";
    if (part.fileName)
        value += "; filename=\"" + escaped(*part.fileName) + "\"";
    return value;
}

}
