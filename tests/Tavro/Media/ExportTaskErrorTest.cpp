#include "Tavro/Media/Media.Task.Export.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using Error = tavro::MediaExportTask::Error;

TEST(ExportTaskError, PrintsItsCaseAndValue)
{
    struct Case {
        Error error;
        const char* description;
        std::int64_t code;
    };
    const Case cases[] = {
        { Error::missingDirectory("/tmp/gone"), "missingDirectory(url: /tmp/gone)", 0 },
        { Error::invalidDirectory("/tmp/file"), "invalidDirectory(url: /tmp/file)", 1 },
        { Error::transcoderFailure(std::make_exception_ptr(std::runtime_error("disk full"))), "transcoderFailure(reason: disk full)", 2 },
        { Error::transcoderFailure(nullptr), "transcoderFailure(reason: nil)", 2 },
        { Error::transcoderFailure(std::make_exception_ptr(Error::missingFilter())), "transcoderFailure(reason: missingFilter)", 2 },
        { Error::missingDocumentComposition(), "missingDocumentComposition", 3 },
        { Error::missingOutputSourceInfo(), "missingOutputSourceInfo", 4 },
        { Error::missingCodec(), "missingCodec", 5 },
        { Error::missingFilter(), "missingFilter", 6 },
        { Error::missingDocument(), "missingDocument", 7 },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_EQ(c.error.code(), c.code) << c.description;
        EXPECT_EQ(c.error.domain(), "Tavro.MediaExportTask.Error");
    }
}
