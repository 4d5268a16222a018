#include "Platform/Media/InputFile.hpp"

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/PixelBuffer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// The name FFmpeg's probe sees: the one `openInputFile` opens.
std::string inputName(const std::filesystem::path& url)
{
    return "file:" + url.string();
}

// The whitelisted demuxers. Their probe functions lie in the part of the demuxer
// structure FFmpeg keeps for itself: its layout holds within one major version, so they
// are used only when the library at run time is the one built against; otherwise every
// file goes to FFmpeg.
struct WhitelistedDemuxers {
    bool usable = false;
    std::vector<const AVInputFormat*> formats;
};

const WhitelistedDemuxers& whitelistedDemuxers()
{
    static const WhitelistedDemuxers demuxers = [] {
        WhitelistedDemuxers found;
        found.usable = LIBAVFORMAT_VERSION_MAJOR == 59 && AV_VERSION_MAJOR(avformat_version()) == LIBAVFORMAT_VERSION_MAJOR;
        void* iterator = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&iterator)) {
            // The test `avformat_open_input` applies to the demuxer its probe chose.
            if (av_match_list(format->name, URLAsset::formatWhitelist, ',') > 0)
                found.formats.push_back(format);
        }
        return found;
    }();
    return demuxers;
}

// Whether the demuxer gives the probe data any score: by its extensions, which FFmpeg
// counts with or without a probe function, or by its probe function.
bool claims(const AVInputFormat& format, const AVProbeData& data)
{
    if (format.extensions && av_match_ext(data.filename, format.extensions))
        return true;
#if LIBAVFORMAT_VERSION_MAJOR == 59
    return format.read_probe && format.read_probe(&data) > 0;
#else
    return true;
#endif
}

struct Descriptor {
    int value = -1;
    ~Descriptor()
    {
        if (value >= 0)
            ::close(value);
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
    const int result = avformat_open_input(&context, inputName(url).c_str(), nullptr, &options.dictionary);
    if (result < 0)
        throw AssetReaderError(AssetReaderError::Kind::cannotOpen, ffmpegText(result));
    return FormatContextPointer(context);
}

bool mayOpenInputFile(const std::filesystem::path& url)
{
    auto const& demuxers = whitelistedDemuxers();
    if (!demuxers.usable)
        return true;
    std::string const name = inputName(url);
    // Before opening the file FFmpeg asks the demuxers that open their input themselves,
    // by the name and no data; every whitelisted one is asked here, in both kinds of
    // round: asking more demuxers can only make the answer "maybe".
    static const unsigned char noData[AVPROBE_PADDING_SIZE] = {};
    AVProbeData byName {name.c_str(), const_cast<unsigned char*>(noData), 0, nullptr};
    for (const AVInputFormat* format : demuxers.formats) {
        if (claims(*format, byName))
            return true;
    }

    Descriptor file;
    // Non-blocking: a name that became a pipe since it was checked must not hang here.
    file.value = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status {};
    if (file.value < 0 || ::fstat(file.value, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    // FFmpeg's rounds: the first 2 KiB, then twice as much each time up to 1 MiB or the
    // end of the file, each buffer followed by zeroed padding. The file is read in
    // larger steps than the rounds (a small one at once) and each round's part is
    // probed with the padding put in place. A round whose part is no longer than the
    // last one's has nothing new to show; an empty file is still probed once.
    constexpr std::size_t firstRound = 2048;
    constexpr std::size_t lastRound = 1 << 20;
    constexpr std::size_t step = 64 << 10;
    // The size tells where the end is without one more read; a size of 0 (an empty
    // file or one the kernel makes up as it is read) is read until the end.
    std::size_t const size = status.st_size > 0 ? std::size_t(status.st_size) : 0;
    std::vector<unsigned char> buffer;
    std::size_t filled = 0;
    bool end = false;
    std::optional<std::size_t> probed;
    for (std::size_t round = firstRound; round <= lastRound; round *= 2) {
        if (!end && filled < round) {
            std::size_t want = std::min(lastRound, std::max(round, std::min(size, step)));
            if (size > 0)
                want = std::min(want, size);
            buffer.resize(std::max(buffer.size(), want + AVPROBE_PADDING_SIZE));
            while (filled < want) {
                auto const got = ::read(file.value, buffer.data() + filled, want - filled);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return true;
                if (got == 0) {
                    end = true;
                    break;
                }
                filled += std::size_t(got);
            }
            if (size > 0 && filled >= size)
                end = true;
        }
        std::size_t const part = std::min(round, filled);
        if (!probed || part > *probed) {
            probed = part;
            // A leading ID3v2 tag makes FFmpeg skip it and weigh extensions differently:
            // such files are left to FFmpeg.
            if (part > 10 && std::memcmp(buffer.data(), "ID3", 3) == 0)
                return true;
            unsigned char kept[AVPROBE_PADDING_SIZE];
            std::memcpy(kept, buffer.data() + part, AVPROBE_PADDING_SIZE);
            std::memset(buffer.data() + part, 0, AVPROBE_PADDING_SIZE);
            AVProbeData data {name.c_str(), buffer.data(), int(part), nullptr};
            bool claimed = false;
            for (const AVInputFormat* format : demuxers.formats) {
                if ((claimed = claims(*format, data)))
                    break;
            }
            std::memcpy(buffer.data() + part, kept, AVPROBE_PADDING_SIZE);
            if (claimed)
                return true;
        }
        if (end && filled <= round)
            break;
    }
    return false;
}

void prepareInputFileOpening()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The start of a QuickTime movie: every demuxer is asked, as for a real file.
        static const unsigned char start[] = {0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' ', 0, 0, 0,
            0x08, 'w', 'i', 'd', 'e'};
        std::vector<unsigned char> buffer(sizeof start + AVPROBE_PADDING_SIZE, 0);
        std::memcpy(buffer.data(), start, sizeof start);
        AVProbeData data {"", buffer.data(), int(sizeof start), nullptr};
        int score = 0;
        av_probe_input_format2(&data, 1, &score);
    });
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

bool headerDescribesStreams(const AVFormatContext& format)
{
    // The QuickTime demuxer reads the whole movie header before it returns; the others
    // may leave parameters to the probe.
    if (!format.iformat || std::string_view(format.iformat->name) != "mov,mp4,m4a,3gp,3g2,mj2")
        return false;
    if (format.duration == AV_NOPTS_VALUE || format.duration <= 0 || format.nb_streams == 0)
        return false;
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        const AVStream* stream = format.streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_id == AV_CODEC_ID_NONE || stream->start_time == AV_NOPTS_VALUE || stream->duration == AV_NOPTS_VALUE
            || stream->duration <= 0)
            return false;
        switch (parameters->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            // Without a tag a ProRes stream's code comes from its profile, which only
            // the probe's decoder reads.
            if (parameters->width <= 0 || parameters->height <= 0 || stream->avg_frame_rate.num <= 0 || stream->avg_frame_rate.den <= 0
                || (parameters->codec_tag == 0 && parameters->codec_id == AV_CODEC_ID_PRORES))
                return false;
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

namespace {

// A box of an ISO media file: its four-letter type, where its contents start and
// where it ends (past the file's end when the file was cut inside it).
struct Box {
    std::string type;
    std::uint64_t contents = 0;
    std::uint64_t end = 0;
};

std::optional<Box> boxAt(std::ifstream& file, std::uint64_t at, std::uint64_t limit)
{
    unsigned char header[16];
    file.clear();
    if (!file.seekg(std::streamoff(at)) || !file.read(reinterpret_cast<char*>(header), 8))
        return std::nullopt;
    auto bigEndian = [&](int first, int count) {
        std::uint64_t value = 0;
        for (int index = first; index < first + count; ++index)
            value = value << 8 | header[index];
        return value;
    };
    Box box {std::string(reinterpret_cast<const char*>(header) + 4, 4), at + 8, 0};
    std::uint64_t size = bigEndian(0, 4);
    if (size == 1) {
        if (!file.read(reinterpret_cast<char*>(header) + 8, 8))
            return std::nullopt;
        size = bigEndian(8, 8);
        box.contents += 8;
    } else if (size == 0) {
        size = limit - at; // to the end of what holds it
    }
    if (size < box.contents - at || size > std::numeric_limits<std::uint64_t>::max() - at)
        return std::nullopt;
    box.end = at + size;
    return box;
}

}

bool isFragmentedMovie(const std::filesystem::path& url)
{
    std::error_code error;
    const std::uint64_t length = std::filesystem::file_size(url, error);
    std::ifstream file(url, std::ios::binary);
    if (error || !file)
        return false;
    // A movie written here holds a few boxes before its header; a fragment before
    // any header is a fragmented movie too. The count guards against a file of
    // endless tiny boxes.
    constexpr int mostBoxesBeforeTheHeader = 64;
    std::uint64_t at = 0;
    for (int count = 0; count < mostBoxesBeforeTheHeader && at < length; ++count) {
        const auto box = boxAt(file, at, length);
        if (!box)
            return false;
        if (box->type == "moof")
            return true;
        if (box->type == "moov") {
            const std::uint64_t end = std::min(box->end, length);
            for (std::uint64_t inside = box->contents; inside < end;) {
                const auto child = boxAt(file, inside, end);
                if (!child)
                    return false;
                if (child->type == "mvex")
                    return true;
                inside = child->end;
            }
            return false;
        }
        at = box->end;
    }
    return false;
}

bool isCutShort(const std::filesystem::path& url)
{
    std::error_code error;
    const std::uint64_t length = std::filesystem::file_size(url, error);
    std::ifstream file(url, std::ios::binary);
    if (error || !file || length == 0)
        return false;
    std::string last;
    for (std::uint64_t at = 0; at < length;) {
        const auto box = boxAt(file, at, length);
        // A header the file ends inside, or a box that runs past the end.
        if (!box || box->end > length)
            return true;
        last = box->type;
        at = box->end;
    }
    // A fragment's header lists samples that its data box would hold.
    return last == "moof";
}

// From this many pixels on, a probe's first picture is decoded on several threads.
constexpr std::int64_t largePictureArea = 1280 * 720;

void probeStreams(AVFormatContext& format)
{
    std::vector<Options> perStream(format.nb_streams);
    std::vector<AVDictionary*> dictionaries(format.nb_streams, nullptr);
    const std::string maximumPixels = std::to_string(PixelBuffer::maximumPixelCount);
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        perStream[index].set("max_pixels", maximumPixels.c_str());
#if !defined(__SANITIZE_THREAD__)
        // The probe decodes a first picture, on one thread unless told otherwise: a
        // large one (a recording of a whole screen) is split across the processors.
        // Slices only, so no frames are held in flight. Checked builds keep one
        // thread: ThreadSanitizer cannot see into FFmpeg's workers.
        const AVCodecParameters* parameters = format.streams[index]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && std::int64_t(parameters->width) * parameters->height >= largePictureArea) {
            perStream[index].set("threads", "auto");
            perStream[index].set("thread_type", "slice");
        }
#endif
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
