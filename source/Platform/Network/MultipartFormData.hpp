#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::network {

// The parts of a multipart/form-data body, in the order added. File parts are
// streamed from disk when the body is sent, never read whole.
class MultipartFormData {
public:
    struct Part {
        std::string name;
        std::optional<std::string> fileName;
        std::optional<std::string> mimeType;
        std::variant<std::string, std::filesystem::path> content;
    };

    void append(std::string data, std::string name, std::optional<std::string> fileName = std::nullopt,
        std::optional<std::string> mimeType = std::nullopt);
    void append(std::filesystem::path file, std::string name, std::optional<std::string> fileName,
        std::optional<std::string> mimeType);

    const std::vector<Part>& parts() const { return m_parts; }

    // The Content-Disposition value of a part. Quotes and line breaks in names are
    // percent-escaped, so a file name cannot end the header or start another.
    static std::string contentDisposition(const Part& part);

private:
    std::vector<Part> m_parts;
};

}
