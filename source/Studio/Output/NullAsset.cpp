#include "Studio/Output/NullAsset.hpp"

#include "Platform/Foundation/TemporaryDirectory.hpp"
#include "Platform/Media/AssetWriter.hpp"
#include "Platform/Media/FormatDescription.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Platform/Media/VideoSettings.hpp"
#include "Sturdel/Fatal.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace studio {

using namespace platform::media;

namespace {

std::string reasonText(const std::exception_ptr& reason)
{
    if (!reason)
        return "";
    try {
        std::rethrow_exception(reason);
    } catch (const sturdel::Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// How long the writer may take to take the frame and to finish.
constexpr auto writerBound = std::chrono::seconds(5);

}

std::string AVNullAsset::Error::description() const
{
    static const char* names[] = {"cannotStartWriting", "cannotFinishWriting", "cannotAddInput", "noPixelBufferPool", "cannotCreatePixelBuffer",
        "cannotAppendPixelBuffer", "timedOut"};
    std::string text = std::string("AVNullAsset.Error.") + names[int(m_kind)];
    if (m_reason)
        text += "(reason: " + reasonText(m_reason) + ")";
    return text;
}

std::shared_ptr<AVNullAsset> AVNullAsset::make(const std::filesystem::path& url)
{
    // Written under a name of this call and renamed into place, so a reader (or
    // another process sharing the folder) never opens half a movie.
    static std::atomic<int> writes {0};
    const auto partial = url.parent_path() / (url.filename().string() + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++writes) + ".mov");
    struct RemovePartial {
        std::filesystem::path path;
        ~RemovePartial()
        {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } removePartial {partial};
    auto writer = AssetWriter::make(partial, AVFileTypeQuickTimeMovie);
    auto input = AssetWriterInput::make(AVMediaTypeVideo, Dictionary {{AVVideoCodecKey, AVVideoCodecTypeAppleProRes4444}, {AVVideoWidthKey, 2.0}, {AVVideoHeightKey, 2.0}});
    input->setExpectsMediaDataInRealTime(true);
    if (!writer->canAddInput(input))
        throw Error(Error::Kind::cannotAddInput);
    writer->addInput(input);
    // The buffers the writer is fed from: 2×2, 32-bit ARGB.
    const Dictionary attributes {{kCVPixelBufferPixelFormatTypeKey, double(kCVPixelFormatType_32ARGB)}, {kCVPixelBufferWidthKey, 2.0}, {kCVPixelBufferHeightKey, 2.0}};
    if (!writer->startWriting())
        throw Error(Error::Kind::cannotStartWriting, writer->error());
    writer->startSession(MediaTime::zero());
    std::shared_ptr<PixelBufferPool> pool;
    if (PixelBufferPool::create(nullptr, &attributes, pool) != kCVReturnSuccess || !pool)
        throw Error(Error::Kind::noPixelBufferPool);
    std::shared_ptr<PixelBuffer> buffer;
    if (pool->createPixelBuffer(buffer) != kCVReturnSuccess || !buffer)
        throw Error(Error::Kind::cannotCreatePixelBuffer);

    const auto readyDeadline = std::chrono::steady_clock::now() + writerBound;
    while (!input->isReadyForMoreMediaData()) {
        if (std::chrono::steady_clock::now() >= readyDeadline)
            throw Error(Error::Kind::timedOut);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FormatDescription description;
    std::shared_ptr<SampleBuffer> sample;
    if (FormatDescription::createForImageBuffer(buffer.get(), description) != 0
        || SampleBuffer::createReadyWithImageBuffer(buffer, description, {MediaTime::make(1, 600), MediaTime::zero(), MediaTime::invalidTime()}, sample) != 0
        || !input->append(sample))
        throw Error(Error::Kind::cannotAppendPixelBuffer);

    input->markAsFinished();
    // The session ends at 1/600 s: the sample's duration says so to the writer.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto finished = std::make_shared<bool>(false);
    writer->finishWriting([state, finished] {
        {
            std::lock_guard guard(state->first);
            *finished = true;
        }
        state->second.notify_all();
    });
    {
        std::unique_lock guard(state->first);
        if (!state->second.wait_for(guard, writerBound, [&] { return *finished; }))
            throw Error(Error::Kind::cannotFinishWriting, std::make_exception_ptr(Error(Error::Kind::timedOut)));
    }
    if (writer->status() != AssetWriter::Status::completed)
        throw Error(Error::Kind::cannotFinishWriting, writer->error());
    std::error_code renamed;
    std::filesystem::rename(partial, url, renamed);
    if (renamed)
        throw Error(Error::Kind::cannotFinishWriting, std::make_exception_ptr(std::filesystem::filesystem_error("rename", partial, url, renamed)));
    return std::shared_ptr<AVNullAsset>(new AVNullAsset(url, URLAsset::make(url)));
}

std::shared_ptr<AVNullAsset> nullAsset()
{
    static std::mutex mutex;
    static std::shared_ptr<AVNullAsset> current;
    std::lock_guard guard(mutex);
    std::filesystem::path url;
    try {
        url = platform::foundation::temporaryDirectory() / "null.mov";
    } catch (const std::exception& error) {
        sturdel::fatal(std::string("Failed to create null asset at ") + "null.mov" + " with error: " + error.what());
    }
    // Kept only while it is still the temporary folder's: a placeholder of a folder the
    // process no longer uses would outlive that folder's clean-up.
    if (current && current->url() == url && std::filesystem::exists(url))
        return current;
    // A file or link there is replaced by the rename at the end, in one step: removing
    // it first would leave a moment without the movie, in which another process
    // sharing the folder finds no track in the asset it has just made.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(url, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)) {
        // Gone meanwhile (another process sharing the folder removed it) is no failure.
        if (!std::filesystem::remove(url, error) && error)
            sturdel::fatal("Failed to remove null asset at " + url.string() + " with error: " + error.message());
    }
    try {
        current = AVNullAsset::make(url);
    } catch (...) {
        sturdel::fatal("Failed to create null asset at " + url.string() + " with error: " + reasonText(std::current_exception()));
    }
    return current;
}

}
