#include "Tavro/Media/Media.Format.hpp"

#include <gtest/gtest.h>

using tavro::MediaFormat;

TEST(MediaFormat, EachFormatNamesItsExtensionCodecAndFileType)
{
    struct Case {
        MediaFormat format;
        const char* raw;
        std::optional<std::string> codec;
        std::optional<std::string> fileType;
    };
    Case const cases[] = {
        { MediaFormat::gif, "gif", std::nullopt, std::nullopt },
        { MediaFormat::mp4, "mp4", "avc1", "public.mpeg-4" },
        { MediaFormat::mov, "mov", "apcn", "com.apple.quicktime-movie" },
    };
    for (auto const& entry : cases) {
        EXPECT_EQ(entry.format.rawValue(), entry.raw);
        EXPECT_EQ(entry.format.fileExtension(), entry.raw);
        EXPECT_EQ(entry.format.codec(), entry.codec) << entry.raw;
        EXPECT_EQ(entry.format.fileType(), entry.fileType) << entry.raw;
        EXPECT_EQ(MediaFormat::make(entry.raw), entry.format);
    }
    for (auto const* other : { "", "GIF", "Mp4", "mov ", ".mov", "m4v", "gif\n" })
        EXPECT_FALSE(MediaFormat::make(other)) << other;
}
