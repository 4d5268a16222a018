#include "Platform/Media/Asset.hpp"
#include "Platform/Media/InputFile.hpp"

#include "Platform/Media/AssetFixture.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::media;

// What an asset reads of an opened file, as text, so two openings compare at once.
std::string facts(const AVFormatContext& format)
{
    std::string text = "duration " + std::to_string(format.duration) + "\n";
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(format.metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        text += std::string("metadata ") + entry->key + "=" + entry->value + "\n";
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        const AVStream* stream = format.streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        std::size_t size = 0;
        const auto* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        text += "stream " + std::to_string(stream->id) + " type " + std::to_string(parameters->codec_type) + " codec "
            + avcodec_get_name(parameters->codec_id) + " tag " + std::to_string(parameters->codec_tag) + " size "
            + std::to_string(parameters->width) + "x" + std::to_string(parameters->height) + " rate " + std::to_string(parameters->sample_rate)
            + " channels " + std::to_string(parameters->ch_layout.nb_channels) + " base " + std::to_string(stream->time_base.num) + "/"
            + std::to_string(stream->time_base.den) + " frames " + std::to_string(stream->avg_frame_rate.num) + "/"
            + std::to_string(stream->avg_frame_rate.den) + " start " + std::to_string(stream->start_time) + " length "
            + std::to_string(stream->duration) + " disposition " + std::to_string(stream->disposition) + " matrix "
            + (matrix ? std::string(reinterpret_cast<const char*>(matrix), size) : std::string("none")) + "\n";
    }
    return text;
}

struct Movie {
    const char* name;
    std::vector<std::string> options;
    bool headerSaysAll;
};

// A movie whose header is judged complete describes itself the same without the
// stream probe (which decodes a first picture); the others are still probed, and
// every asset gets its duration and tracks either way.
TEST(InputFile, AMovieHeaderThatSaysAllNeedsNoProbe)
{
    const std::vector<std::string> picture {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2"};
    auto with = [&](std::vector<std::string> options) {
        options.insert(options.begin(), picture.begin(), picture.end());
        return options;
    };
    const std::vector<Movie> movies {
        {"header-prores.mov", with({"-c:v", "prores_ks", "-profile:v", "2", "-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.pixeldensity=2"}), true},
        {"header-h264-aac.mov", with({"-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-bf", "2", "-c:a", "aac"}), true},
        {"header-h264-rotated.mp4", with({"-c:v", "libx264", "-metadata:s:v", "rotate=90"}), true},
        {"header-hevc.mov", with({"-c:v", "libx265", "-tag:v", "hvc1", "-x265-params", "log-level=error"}), true},
        {"header-fragmented.mp4", with({"-c:v", "libx264", "-bf", "2", "-movflags", "+frag_keyframe+empty_moov"}), false},
        {"header-h264.mkv", with({"-c:v", "libx264"}), false},
    };
    for (auto& movie : movies) {
        SCOPED_TRACE(movie.name);
        const auto path = assetFixture::movie(movie.name, movie.options);
        ASSERT_FALSE(path.empty());
        auto opened = openInputFile(path);
        EXPECT_EQ(headerDescribesStreams(*opened), movie.headerSaysAll);
        const auto before = facts(*opened);
        probeStreams(*opened);
        if (movie.headerSaysAll) {
            EXPECT_EQ(before, facts(*opened));
        }

        auto asset = URLAsset::make(path);
        EXPECT_EQ(asset->loadError(), "");
        EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.05);
        auto tracks = asset->tracksWithMediaType(MediaType::video);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0]->naturalSize(), (AssetSize {320, 240}));
        EXPECT_EQ(tracks[0]->nominalFrameRate(), 30.0f);
        EXPECT_NEAR(tracks[0]->timeRange().duration.seconds(), 2.0, 0.05);
    }
}

}}
