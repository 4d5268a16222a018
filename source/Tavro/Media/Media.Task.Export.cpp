#include "Tavro/Media/Media.Task.Export.hpp"

namespace tavro {

namespace {

std::string reasonText(const std::exception_ptr& reason)
{
    if (!reason)
        return "nil";
    try {
        std::rethrow_exception(reason);
    } catch (const sturdel::Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown";
    }
}

}

std::string MediaExportTask::Error::description() const
{
    switch (m_kind) {
    case Kind::missingDirectory:
        return "missingDirectory(url: " + m_url.string() + ")";
    case Kind::invalidDirectory:
        return "invalidDirectory(url: " + m_url.string() + ")";
    case Kind::transcoderFailure:
        return "transcoderFailure(reason: " + reasonText(m_reason) + ")";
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
