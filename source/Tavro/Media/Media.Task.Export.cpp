#include "Tavro/Media/Media.Task.Export.hpp"

#include "Media/ErrorText.hpp"

namespace tavro {

std::string MediaExportTask::Error::description() const
{
    switch (m_kind) {
    case Kind::missingDirectory:
        return "missingDirectory(url: " + m_url.string() + ")";
    case Kind::invalidDirectory:
        return "invalidDirectory(url: " + m_url.string() + ")";
    case Kind::transcoderFailure:
        return "transcoderFailure(reason: " + media::describeError(m_reason) + ")";
    case Kind::missingDocumentComposition:
        return "missingDocumentComposition";
    case Kind::missingOutputSourceInfo:
        return "missingOutputSourceInfo";
    case Kind::missingCodec:
        return "missingCodec";
    case Kind::missingFilter:
        return "missingFilter";
    case Kind::missingDocument:
        return "missingDocument";
    }
    return "unknown";
}

}
