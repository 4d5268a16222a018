#include "Platform/Media/CutMovieRepair.hpp"

#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/AssetWriter.hpp"
#include "Platform/Media/InputFile.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform::media {

// Named apart: files of this library may be compiled as one.
namespace repairing {

using ReaderKind = AssetReaderError::Kind;
using WriterKind = AssetWriterError::Kind;

struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (!context)
            return;
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPointer = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPointer = std::unique_ptr<AVPacket, PacketFreer>;

// Keys the muxer writes of its own; carried over they would be written twice.
bool isMuxersOwnKey(const char* key)
{
    for (const char* own : {"major_brand", "minor_version", "compatible_brands", "encoder"})
        if (std::strcmp(key, own) == 0)
            return true;
    return false;
}

const AVIndexEntry* indexEntryAt(AVStream& stream, std::int64_t dts)
{
    if (dts == AV_NOPTS_VALUE)
        return nullptr;
    const int index = av_index_search_timestamp(&stream, dts, AVSEEK_FLAG_ANY);
    const AVIndexEntry* entry = index >= 0 ? avformat_index_get_entry(&stream, index) : nullptr;
    return entry && entry->timestamp == dts ? entry : nullptr;
}

// Whether the file does not hold all of the packet's sample, as its index lists it.
bool isCut(const AVPacket& packet, AVStream& stream, std::int64_t fileLength)
{
    if (packet.flags & AV_PKT_FLAG_CORRUPT)
        return true;
    const AVIndexEntry* entry = indexEntryAt(stream, packet.dts);
    const std::int64_t size = entry ? std::max<std::int64_t>(entry->size, packet.size) : packet.size;
    return packet.pos >= 0 && packet.pos + size > fileLength;
}

// Whether any stream's index lists a sample past the file's end: a read that
// failed stopped where the writing did.
bool listsPastTheEnd(const AVFormatContext& format, std::int64_t fileLength)
{
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        AVStream* stream = format.streams[index];
        const int count = avformat_index_get_entries_count(stream);
        for (int entryIndex = count - 1; entryIndex >= 0; --entryIndex) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, entryIndex);
            if (entry && entry->pos + entry->size > fileLength)
                return true;
        }
    }
    return false;
}

const char* muxerFor(const std::filesystem::path& movie)
{
    auto extension = movie.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".mp4" || extension == ".m4v" ? "mp4" : "mov";
}

OutputPointer openOutput(const AVFormatContext& input, const std::filesystem::path& movie, const std::filesystem::path& repaired)
{
    AVFormatContext* raw = nullptr;
    int result = avformat_alloc_output_context2(&raw, nullptr, muxerFor(movie), nullptr);
    if (result < 0 || !raw)
        throw AssetWriterError(WriterKind::cannotOpen, "No movie muxer: " + ffmpegText(result));
    OutputPointer output(raw);
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(input.metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        if (!isMuxersOwnKey(entry->key))
            av_dict_set(&output->metadata, entry->key, entry->value, 0);
    for (unsigned index = 0; index < input.nb_streams; ++index) {
        const AVStream* from = input.streams[index];
        AVStream* to = avformat_new_stream(output.get(), nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
            throw AssetWriterError(WriterKind::cannotOpen, "The movie's tracks cannot be made.");
        to->time_base = from->time_base;
        to->disposition = from->disposition;
        av_dict_copy(&to->metadata, from->metadata, 0);
        std::size_t size = 0;
        if (const std::uint8_t* matrix = av_stream_get_side_data(from, AV_PKT_DATA_DISPLAYMATRIX, &size); matrix && size) {
            if (std::uint8_t* copy = av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, size))
                std::memcpy(copy, matrix, size);
        }
    }
    // The index moved to the front at the end reads the file back by its name.
    const std::string location = "file:" + repaired.string();
    av_freep(&output->url);
    output->url = av_strdup(location.c_str());
    if (!output->url)
        throw AssetWriterError(WriterKind::cannotOpen, "Out of memory.");
    result = avio_open2(&output->pb, location.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (result < 0)
        throw AssetWriterError(WriterKind::cannotOpen, "Cannot create " + repaired.string() + ": " + ffmpegText(result));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+use_metadata_tags+write_colr+faststart", 0);
    result = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (result < 0)
        throw AssetWriterError(WriterKind::cannotWrite, "The movie header cannot be written: " + ffmpegText(result));
    return output;
}

// Copies the whole packets into `repaired`; throws as `repairCutMovie` does.
void copyWholePackets(const std::filesystem::path& movie, const std::filesystem::path& repaired)
{
    FormatContextPointer input = openInputFile(movie);
    const std::int64_t fileLength = avio_size(input->pb);
    if (fileLength < 0)
        throw AssetReaderError(ReaderKind::cannotOpen, "The movie's length cannot be read.");
    OutputPointer output = openOutput(*input, movie, repaired);
    PacketPointer packet(av_packet_alloc());
    if (!packet)
        throw AssetReaderError(ReaderKind::cannotOpen, "Out of memory.");
    std::int64_t copied = 0;
    for (;;) {
        const int result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF)
            break;
        if (result < 0) {
            if (listsPastTheEnd(*input, fileLength))
                break;
            throw AssetReaderError(ReaderKind::damaged, "The movie cannot be read: " + ffmpegText(result));
        }
        AVStream& from = *input->streams[packet->stream_index];
        // The packet the writing stopped inside: the movie ends before it.
        if (isCut(*packet, from, fileLength)) {
            av_packet_unref(packet.get());
            break;
        }
        av_packet_rescale_ts(packet.get(), from.time_base, output->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        const int written = av_interleaved_write_frame(output.get(), packet.get());
        if (written < 0)
            throw AssetWriterError(WriterKind::cannotWrite, "A frame cannot be written: " + ffmpegText(written));
        ++copied;
    }
    if (copied == 0)
        throw AssetReaderError(ReaderKind::damaged, "The movie holds no whole frame.");
    if (const int result = av_write_trailer(output.get()); result < 0)
        throw AssetWriterError(WriterKind::cannotWrite, "The movie's index cannot be written: " + ffmpegText(result));
    if (const int result = avio_closep(&output->pb); result < 0)
        throw AssetWriterError(WriterKind::cannotWrite, "The movie cannot be written: " + ffmpegText(result));
}

}

CutMovieRepair repairCutMovie(const std::filesystem::path& movie)
{
    if (!isCutShort(movie))
        return CutMovieRepair::whole;
    auto repaired = movie;
    repaired += ".repair";
    std::error_code ignored;
    try {
        repairing::copyWholePackets(movie, repaired);
    } catch (...) {
        std::filesystem::remove(repaired, ignored);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(repaired, movie, error);
    if (error) {
        std::filesystem::remove(repaired, ignored);
        throw AssetWriterError(AssetWriterError::Kind::cannotWrite, "The repaired movie cannot take the place of " + movie.string() + ": " + error.message());
    }
    return CutMovieRepair::repaired;
}

}
