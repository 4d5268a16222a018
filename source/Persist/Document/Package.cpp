#include "Persist/Document/Package.hpp"

#include "Internal/Log/Logger.hpp"
#include "Persist/Migration/DocumentMigrator.hpp"
#include "Platform/Foundation/PropertyListDecoder.hpp"
#include "Platform/Foundation/PropertyListEncoder.hpp"
#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/EditingError.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

namespace persist::document {

namespace fs = std::filesystem;
using platform::foundation::FileWrapper;

std::string ReadError::description() const
{
    switch (kind) {
    case Kind::missingFile:
        return "missingFile(file: " + file.value_or(File()).rawValue + ")";
    case Kind::cannotDecodeFile:
        return "cannotDecodeFile(file: " + file.value_or(File()).rawValue + ")";
    case Kind::invalidFileWrapper:
        return "invalidFileWrapper";
    case Kind::missingDocumentURL:
        return "missingDocumentURL";
    case Kind::invalidTrackAudiovisualIndex:
        return "invalidTrackAudiovisualIndex";
    case Kind::invalidStorylineTrackIndex:
        return "invalidStorylineTrackIndex";
    }
    return "unknown";
}

std::string AudiovisualFileWrapper::Error::description() const
{
    switch (kind) {
    case Kind::missingFileWrapper:
        return "missingFileWrapper(filename: " + payload + ")";
    case Kind::missingAudiovisualFile:
        return "missingAudiovisualFile(url: " + payload + ")";
    case Kind::cannotInitializeAudiovisual:
        return "cannotInitializeAudiovisual(url: " + payload + ")";
    case Kind::unknownType:
        return "unknownType";
    }
    return "unknown";
}

const platform::foundation::PropertyListEncoder& propertyListEncoder()
{
    static const platform::foundation::PropertyListEncoder encoder;
    return encoder;
}

const platform::foundation::PropertyListDecoder& propertyListDecoder()
{
    static const platform::foundation::PropertyListDecoder decoder;
    return decoder;
}

bool isSingleFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::shared_ptr<FileWrapper> fileWrapper(const FileWrapper& folder, const File& file)
{
    if (!folder.isDirectory())
        return nullptr;
    return folder.fileWrapper(file.rawValue);
}

std::shared_ptr<FileWrapper> makeFileWrapper(const studio::Audiovisual& audiovisual)
{
    auto movie = dynamic_cast<const studio::QuickTime*>(&audiovisual);
    if (!movie)
        throw WriteError(WriteError::Kind::invalidAudiovisual);
    auto wrapper = FileWrapper::make(movie->url());
    wrapper->setPreferredFilename(fs::path(movie->url()).filename().string());
    return wrapper;
}

namespace {

// Reads a regular file's bytes in chunks: from its file on disk when it has one,
// else from memory.
class ChunkReader {
public:
    explicit ChunkReader(const FileWrapper& wrapper)
    {
        if (auto path = wrapper.contentsPath())
            m_fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            m_memory = wrapper.regularFileContents();
    }
    ~ChunkReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    bool isReadable() const { return m_fd >= 0 || m_memory; }

    // Fills `buffer` as far as the file goes; the count read, or -1 on failure.
    std::int64_t read(std::vector<std::uint8_t>& buffer)
    {
        if (m_fd < 0) {
            auto count = std::min<std::size_t>(buffer.size(), m_memory->size() - m_offset);
            std::copy_n(m_memory->begin() + static_cast<std::ptrdiff_t>(m_offset), count, buffer.begin());
            m_offset += count;
            return static_cast<std::int64_t>(count);
        }
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            auto count = ::read(m_fd, buffer.data() + filled, buffer.size() - filled);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return -1;
            if (count == 0)
                break;
            filled += static_cast<std::size_t>(count);
        }
        return static_cast<std::int64_t>(filled);
    }

private:
    int m_fd = -1;
    std::optional<std::vector<std::uint8_t>> m_memory;
    std::size_t m_offset = 0;
};

}

bool matchesContents(const FileWrapper& a, const FileWrapper& b)
{
    if (!a.isRegularFile() || !b.isRegularFile())
        return false;
    auto left = a.fileAttributes(), right = b.fileAttributes();
    if (left.fileNumber && right.fileNumber && left.fileNumber == right.fileNumber)
        return true;
    if (!left.size || !right.size || *left.size != *right.size)
        return false;
    ChunkReader first(a), second(b);
    if (!first.isReadable() || !second.isReadable())
        return !first.isReadable() && !second.isReadable();
    constexpr std::size_t chunk = std::size_t(1) << 20;
    std::vector<std::uint8_t> one(chunk), two(chunk);
    for (;;) {
        auto count = first.read(one);
        if (count != second.read(two) || count < 0)
            return false;
        if (count == 0)
            return true;
        if (std::memcmp(one.data(), two.data(), static_cast<std::size_t>(count)) != 0)
            return false;
    }
}

bool operator==(const AudiovisualFileWrapper& a, const AudiovisualFileWrapper& b)
{
    if (a.audiovisual == b.audiovisual)
        return true;
    if (a.fileWrapper == b.fileWrapper)
        return true;
    return a.fileWrapper && b.fileWrapper && matchesContents(*a.fileWrapper, *b.fileWrapper);
}

AudiovisualFileWrapper AudiovisualFileWrapper::open(const AudiovisualModel& model, const fs::path& libraryURL, const std::shared_ptr<FileWrapper>& library)
{
    // A crafted package must not reach a file outside its own "Library".
    if (!isSingleFileName(model.filename))
        throw Error(Error::Kind::missingFileWrapper, model.filename);
    auto url = libraryURL / model.filename;
    std::error_code ignored;
    if (!fs::exists(url, ignored))
        throw Error(Error::Kind::missingAudiovisualFile, url.string());
    auto child = library ? library->fileWrapper(model.filename) : nullptr;
    if (!child)
        throw Error(Error::Kind::missingFileWrapper, model.filename);
    if (!model.type)
        throw Error(Error::Kind::unknownType);
    auto source = document::audiovisual(*model.type, model, url);
    if (!source)
        throw Error(Error::Kind::cannotInitializeAudiovisual, url.string());
    return AudiovisualFileWrapper { std::move(source), model.filename, std::move(child) };
}

std::shared_ptr<PackageFileWrapper> PackageFileWrapper::make(const std::optional<fs::path>& url, std::optional<AudiovisualFileWrappers> audiovisualFileWrappers)
{
    auto wrapper = std::shared_ptr<PackageFileWrapper>(new PackageFileWrapper());
    if (url) {
        wrapper->readContents(*url);
        wrapper->setURL(*url);
    }
    if (audiovisualFileWrappers)
        wrapper->setAudiovisualFileWrappers(std::move(*audiovisualFileWrappers));
    return wrapper;
}

void PackageFileWrapper::write(const fs::path& url, const std::optional<fs::path>& originalContentsURL)
{
    FileWrapper::write(url, originalContentsURL);
    setURL(url);
}

void PackageFileWrapper::wrap(const studio::Composition& composition)
{
    const auto tracks = composition.tracks();
    const auto storylines = composition.storylines();

    auto library = FileWrapper::makeDirectory();
    library->setPreferredFilename(File::library.rawValue);
    addFileWrapper(library);

    auto previous = audiovisualFileWrappers();
    AudiovisualFileWrappers chosen;
    std::unordered_map<const studio::Audiovisual*, std::shared_ptr<studio::Audiovisual>> aliases;
    std::vector<std::int64_t> indexes;
    indexes.reserve(tracks.size());
    auto add = [&](std::shared_ptr<studio::Audiovisual> source, std::shared_ptr<FileWrapper> file) {
        auto key = library->addFileWrapper(file);
        chosen.push_back({ std::move(source), std::move(key), std::move(file) });
        return static_cast<std::int64_t>(chosen.size() - 1);
    };
    auto bySource = [](const std::shared_ptr<studio::Audiovisual>& source) {
        return [&source](const AudiovisualFileWrapper& entry) { return entry.audiovisual == source; };
    };

    for (auto& track : tracks) {
        auto source = track->container()->audiovisual();
        if (auto alias = aliases.find(source.get()); alias != aliases.end())
            source = alias->second;
        auto file = makeFileWrapper(*source);

        if (auto found = std::find_if(chosen.begin(), chosen.end(), bySource(source)); found != chosen.end()) {
            indexes.push_back(found - chosen.begin());
            continue;
        }
        if (auto found = std::find_if(previous.begin(), previous.end(), bySource(source)); found != previous.end()) {
            auto entry = *found;
            previous.erase(found);
            indexes.push_back(add(entry.audiovisual, entry.fileWrapper));
            continue;
        }
        auto match = std::find_if(chosen.begin(), chosen.end(), [&](const AudiovisualFileWrapper& entry) { return matchesContents(*entry.fileWrapper, *file); });
        if (match != chosen.end()) {
            indexes.push_back(match - chosen.begin());
            aliases[track->container()->audiovisual().get()] = match->audiovisual;
            continue;
        }
        indexes.push_back(add(source, file));
    }

    CompositionModel model;
    model.size = composition.size();
    model.frameRate = composition.frameRate();
    for (auto& entry : chosen) {
        if (!isSingleFileName(entry.filename))
            throw AudiovisualFileWrapper::Error(AudiovisualFileWrapper::Error::Kind::missingFileWrapper, entry.filename);
        model.audiovisuals.push_back(AudiovisualModel::make(*entry.audiovisual, entry.filename));
    }
    for (std::size_t index = 0; index < tracks.size(); ++index)
        model.tracks.push_back(TrackModel::make(tracks[index], indexes[index]));
    for (auto& storyline : storylines)
        model.storylines.push_back(StorylineModel::make(*storyline));
    if (auto main = composition.mainStoryline()) {
        if (auto found = std::find(storylines.begin(), storylines.end(), main); found != storylines.end())
            model.mainStoryline = found - storylines.begin();
    }

    auto plist = FileWrapper::makeRegularFile(propertyListEncoder().encode(model));
    plist->setPreferredFilename(File::composition.rawValue);
    addFileWrapper(plist);
    setAudiovisualFileWrappers(std::move(chosen));
}

void PackageFileWrapper::wrap(const Configuration& configuration)
{
    auto plist = FileWrapper::makeRegularFile(propertyListEncoder().encode(ConfigurationModel(configuration)));
    plist->setPreferredFilename(File::configuration.rawValue);
    addFileWrapper(plist);
}

CompositionModel PackageFileWrapper::compositionModel() const
{
    auto location = url();
    if (!location)
        throw ReadError(ReadError::Kind::missingDocumentURL);
    auto child = document::fileWrapper(*this, File::composition);
    if (!child)
        throw ReadError::missingFile(File::composition);
    DocumentMigrator::migrate(*location / File::composition.rawValue, *location / File::configuration.rawValue);
    // Taken only now, so that they are what the migration left on disk.
    auto contents = child->regularFileContents();
    if (!contents)
        throw ReadError::cannotDecodeFile(File::composition);
    auto model = propertyListDecoder().decode<CompositionModel>(*contents);
    // The property-list format carries NaN and the infinities; no timeline holds them,
    // so a file that stores one is damaged, however it came to be.
    try {
        for (const auto& entry : model.audiovisuals)
            studio::checkedTime(entry.duration, "source duration");
        for (const auto& entry : model.tracks) {
            studio::checkedTime(entry.offset, "offset");
            studio::checkedTime(entry.trim.start, "trim start");
            studio::checkedTime(entry.trim.end, "trim end");
            studio::checkedTime(entry.timeScale, "time scale");
        }
    } catch (const studio::EditingError&) {
        throw ReadError::cannotDecodeFile(File::composition);
    }
    return model;
}

std::optional<ConfigurationModel> PackageFileWrapper::configurationModel() const
{
    auto child = document::fileWrapper(*this, File::configuration);
    if (!child)
        return std::nullopt;
    auto contents = child->regularFileContents();
    if (!contents)
        return std::nullopt;
    return propertyListDecoder().decode<ConfigurationModel>(*contents);
}

std::optional<Configuration> PackageFileWrapper::configuration() const
{
    auto model = configurationModel();
    if (!model)
        return std::nullopt;
    return model->configuration();
}

namespace {

// The tracks and storylines of the model, added to the empty composition.
void build(studio::Composition& composition, const CompositionModel& model, const std::vector<std::shared_ptr<studio::Audiovisual>>& sources)
{
    studio::Composition::Tracks tracks;
    for (auto& entry : model.tracks) {
        if (entry.audiovisual < 0 || entry.audiovisual >= static_cast<std::int64_t>(sources.size()))
            throw ReadError(ReadError::Kind::invalidTrackAudiovisualIndex);
        auto track = studio::Track::make(sources[static_cast<std::size_t>(entry.audiovisual)]);
        track->container()->setTrim(entry.trim);
        track->transform().setTime({ entry.timeScale });
        auto image = track->transform().image();
        image.crop = entry.imageCrop;
        track->transform().setImage(image);
        composition.add(track);
        composition.setOffset(entry.offset, track);
        tracks.push_back(std::move(track));
    }

    std::vector<std::shared_ptr<studio::Storyline>> storylines;
    for (auto& entry : model.storylines) {
        studio::Composition::Tracks members;
        for (auto index : entry.tracks) {
            if (index < 0 || index >= static_cast<std::int64_t>(tracks.size()))
                throw ReadError(ReadError::Kind::invalidStorylineTrackIndex);
            members.push_back(tracks[static_cast<std::size_t>(index)]);
        }
        storylines.push_back(composition.storyline(members));
    }
    if (auto main = model.mainStoryline) {
        // Failing the open over this would lock the user out of the recording.
        if (*main >= 0 && *main < static_cast<std::int64_t>(storylines.size()))
            composition.setMainStoryline(storylines[static_cast<std::size_t>(*main)]);
        else
            internal::Logger::defaultInstance()->logWarning([main] { return "Main storyline index " + std::to_string(*main) + " lies outside the storylines; opened without one"; });
    }
}

}

std::shared_ptr<studio::Composition> PackageFileWrapper::composition()
{
    auto location = url();
    if (!location)
        throw ReadError(ReadError::Kind::missingDocumentURL);
    auto library = document::fileWrapper(*this, File::library);
    if (!library)
        throw ReadError::missingFile(File::library);
    auto model = compositionModel();
    auto libraryURL = *location / File::library.rawValue;
    auto composition = studio::Composition::make(model.size, model.frameRate);

    auto current = audiovisualFileWrappers();
    AudiovisualFileWrappers opened;
    std::vector<std::shared_ptr<studio::Audiovisual>> sources;
    for (auto& entry : model.audiovisuals) {
        auto known = std::find_if(current.begin(), current.end(), [&](const AudiovisualFileWrapper& item) { return item.filename == entry.filename; });
        auto item = known != current.end() ? *known : AudiovisualFileWrapper::open(entry, libraryURL, library);
        sources.push_back(item.audiovisual);
        if (std::find(opened.begin(), opened.end(), item) == opened.end())
            opened.push_back(std::move(item));
    }

    try {
        build(*composition, model, sources);
    } catch (const studio::EditingError&) {
        // What the model refuses (a trim that leaves none of its movie) makes the file damaged.
        throw ReadError::cannotDecodeFile(File::composition);
    }
    setAudiovisualFileWrappers(std::move(opened));
    return composition;
}

}
