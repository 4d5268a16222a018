#include "Platform/Media/InputFile.hpp"

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <string>
#include <vector>

namespace platform::media {

namespace {

// Frees the dictionary on every path; `set` fails closed.
struct Options {
    AVDictionary* dictionary = nullptr;
    Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    ~Options() { av_dict_free(&dictionary); }
    void set(const char* key, const char* value)
    {
        if (int result = av_dict_set(&dictionary, key, value, 0); result < 0)
            throw AssetReaderError(AssetReaderError::Kind::cannotOpen, std::string("The option ") + key + " cannot be set: " + ffmpegText(result));
    }
};

bool withinCaps(std::int64_t width, std::int64_t height)
{
    return width >= 0 && height >= 0 && width <= PixelBuffer::maximumSide && height <= PixelBuffer::maximumSide
        && width * height <= PixelBuffer::maximumPixelCount;
}

}

std::string ffmpegText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void FormatContextCloser::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

FormatContextPointer openInputFile(const std::filesystem::path& url, std::optional<ProbeLimits> limits)
{
    Options options;
    options.set("protocol_whitelist", "file");
    options.set("format_whitelist", URLAsset::formatWhitelist);
    if (limits) {
        options.set("probesize", std::to_string(limits->bytes).c_str());
        options.set("analyzeduration", std::to_string(limits->microseconds).c_str());
    }
    // Read by the image2 demuxer only; the others leave it unused.
    options.set("pattern_type", "none");
    AVFormatContext* context = nullptr;
    // "file:" keeps a colon in the name from choosing another protocol.
    const int result = avformat_open_input(&context, ("file:" + url.string()).c_str(), nullptr, &options.dictionary);
    if (result < 0)
        throw AssetReaderError(AssetReaderError::Kind::cannotOpen, ffmpegText(result));
    return FormatContextPointer(context);
}

bool videoSizesWithinCaps(const AVFormatContext& format)
{
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        const AVCodecParameters* parameters = format.streams[index]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !withinCaps(parameters->width, parameters->height))
            return false;
    }
    return true;
}

void probeStreams(AVFormatContext& format)
{
    std::vector<Options> perStream(format.nb_streams);
    std::vector<AVDictionary*> dictionaries(format.nb_streams, nullptr);
    const std::string maximumPixels = std::to_string(PixelBuffer::maximumPixelCount);
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        perStream[index].set("max_pixels", maximumPixels.c_str());
        dictionaries[index] = perStream[index].dictionary;
    }
    const int result = avformat_find_stream_info(&format, dictionaries.empty() ? nullptr : dictionaries.data());
    // FFmpeg may have replaced the dictionaries (keeping the options it did not use).
    for (unsigned index = 0; index < format.nb_streams && index < dictionaries.size(); ++index)
        perStream[index].dictionary = dictionaries[index];
    if (result < 0)
        throw AssetReaderError(AssetReaderError::Kind::cannotOpen, ffmpegText(result));
}

}
