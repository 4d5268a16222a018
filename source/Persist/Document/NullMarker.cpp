#include "Persist/Document/NullMarker.hpp"

namespace persist::document {

using platform::foundation::DecodingError;

void encodeNil(platform::foundation::KeyedEncoder& keyed, std::string_view key)
{
    keyed.encodeString(key, nullMarker);
}

bool decodeNil(const platform::foundation::KeyedDecoder& keyed, std::string_view key)
{
    if (!keyed.contains(key))
        throw DecodingError::keyNotFound(keyed.codingPath(), std::string(key));
    try {
        return keyed.decodeString(key) == nullMarker;
    } catch (const DecodingError& error) {
        if (error.kind() == DecodingError::Kind::typeMismatch)
            return false;
        throw;
    }
}

}
