#include "Persist/Document/Document.hpp"

// Before any Qt header, whose `signals` macro it would meet.
#include "Platform/Reactive/Reactive.hpp"

#include "Media/Queue.hpp"
#include "Media/Reader/AssetReader.hpp"
#include "Media/Reader/SourceInfo.hpp"
#include "Media/Transcoder/Transcoder.hpp"
#include "Persist/Model/AppURL.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/Semaphore.hpp"
#include "Platform/Foundation/SerialQueue.hpp"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace persist {

namespace fs = std::filesystem;
using platform::foundation::QualityOfService;

std::string TranscodeError::description() const
{
    switch (kind) {
    case Kind::transcode:
        return "transcode(reasons: " + std::to_string(reasons.size()) + ")";
    case Kind::presented:
        return "presented";
    case Kind::locationChanged:
        return "locationChanged";
    case Kind::originalAudiovisualChanged:
        return "originalAudiovisualChanged";
    case Kind::missingOriginalAudiovisuals:
        return "missingOriginalAudiovisuals";
    case Kind::missingTranscodedAudiovisuals:
        return "missingTranscodedAudiovisuals";
    case Kind::configuration:
        return "configuration";
    }
    return "unknown";
}

DispatchQoS dispatchQoS(QualityOfService quality)
{
    switch (quality) {
    case QualityOfService::background:
        return DispatchQoS::background;
    case QualityOfService::utility:
        return DispatchQoS::utility;
    case QualityOfService::userInitiated:
        return DispatchQoS::userInitiated;
    case QualityOfService::userInteractive:
        return DispatchQoS::userInteractive;
    case QualityOfService::defaultClass:
        break;
    }
    return DispatchQoS::defaultClass;
}

std::shared_ptr<platform::foundation::OperationQueue> makeOperationQueue(QualityOfService quality)
{
    auto queue = platform::foundation::OperationQueue::make();
    queue->setQualityOfService(quality);
    return queue;
}

AttributeFingerprint AttributeFingerprint::of(const fs::path& url)
{
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0)
        throw fs::filesystem_error("cannot read the attributes", url, std::error_code(errno, std::generic_category()));
    return { { status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec, status.st_ctim.tv_nsec,
        status.st_mode, status.st_uid, status.st_gid } };
}

media::AssetWriter::Configuration writerConfiguration(const media::AssetReader& reader, const media::AssetWriter::CodecType& codec)
{
    auto info = reader.output()->source()->info();
    auto size = info ? info->size() : std::nullopt;
    if (!size)
        throw TranscodeError(TranscodeError::Kind::configuration);
    media::AssetWriter::Configuration configuration;
    configuration.size = media::Configuration::Size::make(*size);
    configuration.pixelDensity = info->pixelDensity();
    configuration.codec = codec;
    configuration.fileType = std::nullopt;
    return configuration;
}

namespace {

bool fileExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

}

void Document::transcode(const media::AssetWriter::CodecType& codec, std::shared_ptr<platform::foundation::OperationQueue> queue, TranscodeCompletion completion,
    TranscodersDidStart didStart)
{
    if (!queue)
        queue = makeOperationQueue(QualityOfService::background);
    auto self = std::static_pointer_cast<Document>(shared_from_this());
    m_transcodeQueue->async([self, codec, queue, completion = std::move(completion), didStart = std::move(didStart)] {
        std::vector<fs::path> temporaries;
        std::vector<std::shared_ptr<media::Transcoder>> transcoders;
        // Every run, however it ends: no transcoder left working, no temporary left.
        auto finish = [&](std::exception_ptr error) {
            for (auto& transcoder : transcoders)
                if (!media::Transcoder::isTerminated(transcoder->state()))
                    transcoder->cancel();
            transcoders.clear();
            for (auto& folder : temporaries) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
            if (completion)
                completion(error);
        };
        try {
            if (self->isPresented())
                throw TranscodeError(TranscodeError::Kind::presented);
            auto wrapper = self->packageFileWrapper();
            auto location = wrapper ? wrapper->url() : std::nullopt;
            if (!location) {
                finish(nullptr);
                return;
            }
            auto model = wrapper->compositionModel();
            auto library = *location / File::library.rawValue;

            std::vector<std::pair<fs::path, fs::path>> replacements;
            std::vector<AttributeFingerprint> fingerprints;
            for (auto& entry : model.audiovisuals) {
                if (entry.type != document::AudiovisualType::quickTime)
                    continue;
                // The swap renames over this name: it must stay inside "Library".
                if (!document::isSingleFileName(entry.filename))
                    throw AudiovisualFileWrapper::Error(AudiovisualFileWrapper::Error::Kind::missingFileWrapper, entry.filename);
                auto media = library / entry.filename;
                auto folder = AppURL::temporary(media);
                temporaries.push_back(folder);
                auto transcoded = folder / media.filename();
                auto reader = media::AssetReader::make(media);
                auto configuration = writerConfiguration(*reader, codec);
                auto writer = media::AssetWriter::make(transcoded, configuration);
                transcoders.push_back(media::Transcoder::make(reader, writer, media::Transcoder::Mode::pull, media::Queue::of(queue), nullptr));
                replacements.emplace_back(media, transcoded);
                fingerprints.push_back(AttributeFingerprint::of(media));
            }

            // Waits until every transcoder has ended, or the document was given a
            // window, saved or read again.
            auto semaphore = platform::foundation::Semaphore::make(0);
            auto trigger = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>::pipe();
            auto token = self->observeInvocations([input = trigger.input](auto) { input.send(platform::reactive::Unit {}); });
            std::vector<platform::reactive::SignalProducer<media::Transcoder::State, platform::reactive::NoError>> states;
            for (auto& transcoder : transcoders)
                states.push_back(transcoder->reactiveState()->producer());
            auto waiting = platform::reactive::SignalProducer<media::Transcoder::State, platform::reactive::NoError>::combineLatest(std::move(states))
                               .takeUntil(trigger.output)
                               .start(platform::reactive::Handlers<std::vector<media::Transcoder::State>, platform::reactive::NoError> {
                                   .completed = [semaphore] { semaphore->signal(); },
                                   .interrupted = [semaphore] { semaphore->signal(); },
                               });
            for (auto& transcoder : transcoders)
                transcoder->start();
            if (didStart)
                didStart(self);
            semaphore->wait();
            self->removeInvocationObserver(token);
            if (waiting)
                waiting->dispose();

            if (self->isPresented())
                throw TranscodeError(TranscodeError::Kind::presented);
            auto current = self->packageFileWrapper();
            if (wrapper->url() != (current ? current->url() : std::nullopt))
                throw TranscodeError(TranscodeError::Kind::locationChanged);
            std::vector<std::exception_ptr> reasons;
            bool allFinished = true;
            for (auto& transcoder : transcoders) {
                allFinished = allFinished && transcoder->state() == media::Transcoder::State::finished;
                if (auto error = transcoder->error())
                    reasons.push_back(error);
            }
            if (!allFinished)
                throw TranscodeError(TranscodeError::Kind::transcode, std::move(reasons));
            for (auto& [media, transcoded] : replacements)
                if (!fileExists(media))
                    throw TranscodeError(TranscodeError::Kind::missingOriginalAudiovisuals);
            for (auto& [media, transcoded] : replacements)
                if (!fileExists(transcoded))
                    throw TranscodeError(TranscodeError::Kind::missingTranscodedAudiovisuals);
            for (std::size_t index = 0; index < replacements.size(); ++index) {
                bool same = false;
                try {
                    same = AttributeFingerprint::of(replacements[index].first) == fingerprints[index];
                } catch (const fs::filesystem_error&) {
                }
                if (!same)
                    throw TranscodeError(TranscodeError::Kind::originalAudiovisualChanged);
            }

            // One atomic step per file: a media file's name never lacks a file.
            for (auto& [media, transcoded] : replacements)
                if (::rename(transcoded.c_str(), media.c_str()) != 0)
                    throw fs::filesystem_error("cannot replace the media file", transcoded, media, std::error_code(errno, std::generic_category()));
            finish(nullptr);
        } catch (...) {
            finish(std::current_exception());
        }
    });
}

}
