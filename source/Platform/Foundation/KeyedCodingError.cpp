#include "Platform/Foundation/KeyedCodingError.hpp"

namespace platform::foundation {

std::string describeCodingPath(const CodingPath& path)
{
    if (path.empty())
        return "<root>";
    std::string text;
    for (auto& component : path) {
        if (!text.empty())
            text += '.';
        text += component;
    }
    return text;
}

DecodingError::DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
{
}

DecodingError DecodingError::keyNotFound(CodingPath codingPath, const std::string& key)
{
    std::string text = "No value associated with key \"" + key + "\".";
    return DecodingError(Kind::keyNotFound, std::move(codingPath), std::move(text));
}

DecodingError DecodingError::typeMismatch(CodingPath codingPath, std::string_view expected, std::string_view found)
{
    std::string text = "Expected to decode ";
    text += expected;
    text += " but found ";
    text += found;
    text += " instead.";
    return DecodingError(Kind::typeMismatch, std::move(codingPath), std::move(text));
}

DecodingError DecodingError::valueNotFound(CodingPath codingPath, std::string_view expected)
{
    std::string text = "Expected ";
    text += expected;
    text += " value but found nothing (the array is at its end).";
    return DecodingError(Kind::valueNotFound, std::move(codingPath), std::move(text));
}

DecodingError DecodingError::dataCorrupted(CodingPath codingPath, std::string debugDescription)
{
    return DecodingError(Kind::dataCorrupted, std::move(codingPath), std::move(debugDescription));
}

std::string DecodingError::description() const
{
    std::string kindName;
    switch (m_kind) {
    case Kind::keyNotFound: kindName = "keyNotFound"; break;
    case Kind::typeMismatch: kindName = "typeMismatch"; break;
    case Kind::valueNotFound: kindName = "valueNotFound"; break;
    case Kind::dataCorrupted: kindName = "dataCorrupted"; break;
    }
    return kindName + " at " + describeCodingPath(m_codingPath) + ": " + m_debugDescription;
}

EncodingError::EncodingError(CodingPath codingPath, std::string debugDescription)
    : m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
{
}

std::string EncodingError::description() const
{
    return "invalidValue at " + describeCodingPath(m_codingPath) + ": " + m_debugDescription;
}

}
