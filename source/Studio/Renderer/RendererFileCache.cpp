#include "Studio/Renderer/RendererFileCache.hpp"

#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Foundation/TemporaryDirectory.hpp"
#include "Platform/Foundation/ThreadPool.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Graphics/ImageSource.hpp"
#include "Platform/Graphics/TIFFWriter.hpp"

#include <QUuid>

#include <condition_variable>

namespace studio {

struct RendererFileCache::Core {
    std::filesystem::path folder;
    mutable std::mutex mutex;
    mutable std::condition_variable writesEnded;
    std::set<std::int64_t> frames;
    std::map<std::int64_t, std::shared_ptr<Composition::Render>> buffer;
    // Raised by each clear of a frame: a write of an older generation is void.
    std::map<std::int64_t, std::uint64_t> generations;
    int writesInFlight = 0;

    std::filesystem::path file(std::int64_t frame) const { return folder / (std::to_string(frame) + ".tiff"); }

    // Holding the mutex.
    void clearLocked(std::int64_t frame)
    {
        ++generations[frame];
        buffer.erase(frame);
        if (frames.erase(frame)) {
            std::error_code ignored;
            std::filesystem::remove(file(frame), ignored);
        }
    }
};

std::shared_ptr<RendererFileCache> RendererFileCache::make(std::optional<std::filesystem::path> url, bool autoclean)
{
    std::filesystem::path folder;
    if (url) {
        folder = *url;
    } else {
        try {
            folder = platform::foundation::temporaryDirectory() / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        } catch (const std::exception& error) {
            throw Error(std::string("The temporary folder cannot be used: ") + error.what());
        }
    }
    std::error_code error;
    if (std::filesystem::exists(folder, error)) {
        if (!std::filesystem::is_directory(folder, error))
            throw Error("The render cache path is no folder: " + folder.string());
    } else if (!std::filesystem::create_directories(folder, error) && !std::filesystem::is_directory(folder)) {
        throw Error("The render cache folder cannot be made at " + folder.string() + ": " + error.message());
    }
    return std::shared_ptr<RendererFileCache>(new RendererFileCache(std::move(folder), autoclean));
}

RendererFileCache::RendererFileCache(std::filesystem::path url, bool autoclean)
    : m_url(std::move(url))
    , m_autoclean(autoclean)
    , m_core(std::make_shared<Core>())
{
    m_core->folder = m_url;
}

RendererFileCache::~RendererFileCache()
{
    if (m_autoclean)
        clearAll();
}

std::set<std::int64_t> RendererFileCache::frames() const
{
    std::lock_guard guard(m_core->mutex);
    return m_core->frames;
}

std::set<std::int64_t> RendererFileCache::bufferedFrames() const
{
    std::lock_guard guard(m_core->mutex);
    std::set<std::int64_t> frames;
    for (auto& [frame, render] : m_core->buffer)
        frames.insert(frame);
    return frames;
}

bool RendererFileCache::contains(std::int64_t frame) const
{
    std::lock_guard guard(m_core->mutex);
    return m_core->buffer.contains(frame) || m_core->frames.contains(frame);
}

std::shared_ptr<Composition::Render> RendererFileCache::read(std::int64_t frame)
{
    {
        std::lock_guard guard(m_core->mutex);
        if (auto found = m_core->buffer.find(frame); found != m_core->buffer.end())
            return found->second;
        if (!m_core->frames.contains(frame))
            return nullptr;
    }
    auto image = platform::graphics::ImageSource::loadImage(m_core->file(frame));
    if (!image)
        return nullptr;
    return Composition::Render::make(platform::graphics::CIImage::withImage(std::move(image)));
}

void RendererFileCache::write(std::shared_ptr<Composition::Render> render, std::int64_t frame)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(m_core->mutex);
        m_core->buffer[frame] = render;
        generation = m_core->generations[frame];
        ++m_core->writesInFlight;
    }
    platform::foundation::ThreadPool::shared()->post([core = m_core, render = std::move(render), frame, generation] {
        std::string failure;
        try {
            platform::graphics::writeTIFF(render->image, core->file(frame));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!failure.empty())
            platform::foundation::systemLog("Couldn't write render cache for frame: " + std::to_string(frame) + " with error: " + failure);
        std::lock_guard guard(core->mutex);
        const bool current = core->generations[frame] == generation;
        if (current && failure.empty()) {
            core->frames.insert(frame);
        } else if (failure.empty() && !core->frames.contains(frame)) {
            // Cleared while being written: the file must not bring the frame back.
            std::error_code ignored;
            std::filesystem::remove(core->file(frame), ignored);
        }
        // Only this write's render leaves the buffer; a newer write's stays.
        if (auto found = core->buffer.find(frame); found != core->buffer.end() && found->second == render)
            core->buffer.erase(found);
        --core->writesInFlight;
        core->writesEnded.notify_all();
    });
}

void RendererFileCache::clear(std::int64_t frame)
{
    std::lock_guard guard(m_core->mutex);
    m_core->clearLocked(frame);
}

void RendererFileCache::clearAll()
{
    std::lock_guard guard(m_core->mutex);
    std::set<std::int64_t> frames = m_core->frames;
    for (auto& [frame, render] : m_core->buffer)
        frames.insert(frame);
    for (auto frame : frames)
        m_core->clearLocked(frame);
}

void RendererFileCache::waitForWrites() const
{
    std::unique_lock guard(m_core->mutex);
    m_core->writesEnded.wait(guard, [&] { return m_core->writesInFlight == 0; });
}

}
