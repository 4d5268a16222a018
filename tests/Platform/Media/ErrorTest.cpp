#include "Platform/Media/CMError.hpp"
#include "Platform/Media/CVError.hpp"

#include <gtest/gtest.h>

#include <memory>

using platform::media::CMError;
using platform::media::CMErrorProtocol;
using platform::media::CVError;

TEST(CVError, MapsKnownCodesWithTheirTexts)
{
    struct Case {
        std::int32_t status;
        CVError::Kind kind;
        const char* description;
    };
    const Case cases[] = {
        {-6660, CVError::Kind::error, "An otherwise undefined error occurred."},
        {-6661, CVError::Kind::invalidArgument, "Invalid function parameter. For example, out of range or the wrong type."},
        {-6681, CVError::Kind::invalidSize, "The buffer cannot support the requested buffer size (usually too big)."},
        {-6689, CVError::Kind::wouldExceedAllocationThreshold,
            "Allocation for a pixel buffer failed because the threshold value set for the `kCVPixelBufferPoolAllocationThresholdKey` key in the `CVPixelBufferPoolCreatePixelBufferWithAuxAttributes` function would be surpassed."},
        {-6692, CVError::Kind::retry, "A scan hasn't completely traversed the CVBufferPool due to a concurrent operation."},
    };
    for (const auto& c : cases) {
        auto error = CVError::make(c.status);
        ASSERT_TRUE(error) << c.status;
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->code(), c.status);
        EXPECT_EQ(error->description(), c.description);
        EXPECT_EQ(error->domain(), "CVError");
    }
    EXPECT_EQ(CVError::allCases().size(), 17u);
    for (auto kind : CVError::allCases())
        EXPECT_FALSE(CVError(kind).description().empty());
}

TEST(CVError, HasNoCaseForSuccessOrUnknownCodes)
{
    for (std::int32_t status : {0, -6664, -6659, -6693, -12799, 1})
        EXPECT_FALSE(CVError::make(status)) << status;
}

TEST(CMError, SampleBufferFamilyMakesKnownCasesElseRawError)
{
    auto invalidated = CMErrorProtocol<CMError::SampleBuffer>::make(-12744);
    ASSERT_TRUE(std::holds_alternative<CMError::SampleBuffer>(invalidated));
    const auto& known = std::get<CMError::SampleBuffer>(invalidated);
    EXPECT_EQ(known.kind(), CMError::SampleBuffer::Kind::invalidated);
    EXPECT_EQ(known.description(), "The sample buffer was invalidated.");
    EXPECT_EQ(known.code(), -12744);

    auto unknown = CMErrorProtocol<CMError::SampleBuffer>::make(-12799);
    ASSERT_TRUE(std::holds_alternative<CMError>(unknown));
    EXPECT_EQ(std::get<CMError>(unknown).rawValue(), -12799);
    EXPECT_EQ(std::get<CMError>(unknown).code(), -12799);
}

TEST(CMError, FormatDescriptionLookupKnowsOnlyItsCodes)
{
    auto value = CMError::FormatDescription::make(-12718);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind(), CMError::FormatDescription::Kind::valueNotAvailable);
    EXPECT_EQ(value->description(), "Returned when the CMFormatDescription does not carry such a value.");
    EXPECT_FALSE(CMError::FormatDescription::make(-12712));
    EXPECT_FALSE(CMError::FormatDescription::make(-12744));
}

TEST(CMError, TakeReturnsForZeroAndThrowsTheFamilyCase)
{
    EXPECT_NO_THROW(CMErrorProtocol<CMError::SampleBuffer>::take(0));
    try {
        CMErrorProtocol<CMError::SampleBuffer>::take(-12730);
        FAIL() << "no throw";
    } catch (const CMError::SampleBuffer& error) {
        EXPECT_EQ(error.kind(), CMError::SampleBuffer::Kind::allocationFailed);
    }
    EXPECT_THROW(CMErrorProtocol<CMError::SampleBuffer>::take(-1), CMError);
    EXPECT_THROW(CMErrorProtocol<CMError>::take(-12744), CMError);
}

TEST(CMError, TakeWithProducerReturnsValueOrThrows)
{
    auto produced = CMErrorProtocol<CMError::SampleBuffer>::take(0, [] { return std::make_shared<int>(7); });
    EXPECT_EQ(*produced, 7);
    auto optional = CMErrorProtocol<CMError::SampleBuffer>::take(0, [] { return std::optional<int>(3); });
    EXPECT_EQ(optional, 3);
    // Success with nothing produced is a raw error of status 0.
    try {
        CMErrorProtocol<CMError::SampleBuffer>::take(0, [] { return std::shared_ptr<int>(); });
        FAIL() << "no throw";
    } catch (const CMError& error) {
        EXPECT_EQ(error.rawValue(), 0);
    }
    EXPECT_THROW(CMErrorProtocol<CMError::FormatDescription>::take(-12710, [] { return std::make_shared<int>(1); }),
        CMError::FormatDescription);
    // The producer's own error passes through.
    EXPECT_THROW(CMErrorProtocol<CMError::SampleBuffer>::take(0, []() -> std::shared_ptr<int> { throw std::runtime_error("x"); }),
        std::runtime_error);
}

TEST(CMError, ExtensionCodesArePositions)
{
    EXPECT_EQ(CMError::Extension(CMError::Extension::Kind::cannotCreateCIImage).code(), 0);
    EXPECT_EQ(CMError::Extension(CMError::Extension::Kind::cannotCreateCGImage).code(), 1);
}
