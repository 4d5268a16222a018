#pragma once

#include "Persist/Document/CompositionModel.hpp"
#include "Persist/Document/Configuration.hpp"
#include "Persist/Document/File.hpp"
#include "Platform/Foundation/FileWrapper.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {
class PropertyListDecoder;
class PropertyListEncoder;
}

namespace studio {
class Audiovisual;
class Composition;
}

namespace persist::document {

// Why a package could not be read.
class ReadError : public sturdel::Error {
public:
    enum class Kind { missingFile, cannotDecodeFile, invalidFileWrapper, missingDocumentURL, invalidTrackAudiovisualIndex, invalidStorylineTrackIndex };

    static ReadError missingFile(File file) { return ReadError(Kind::missingFile, std::move(file)); }
    static ReadError cannotDecodeFile(File file) { return ReadError(Kind::cannotDecodeFile, std::move(file)); }
    explicit ReadError(Kind kind, std::optional<File> file = std::nullopt) : kind(kind), file(std::move(file)) { }

    std::string description() const override;
    std::string domain() const override { return "Document.ReadError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(kind); }
    friend bool operator==(const ReadError& a, const ReadError& b) { return a.kind == b.kind && a.file == b.file; }

    Kind kind;
    std::optional<File> file;
};

// A track's source has no movie file to store.
class WriteError : public sturdel::Error {
public:
    enum class Kind { invalidAudiovisual };

    explicit WriteError(Kind kind = Kind::invalidAudiovisual) : kind(kind) { }

    std::string description() const override { return "invalidAudiovisual"; }
    std::string domain() const override { return "Document.WriteError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(kind); }
    friend bool operator==(const WriteError&, const WriteError&) = default;

    Kind kind;
};

// One media file of a package and the frame source its tracks use. Equal when the
// sources are one object, else when the wrappers are one object, else when the
// files match by contents; the file name takes no part.
struct AudiovisualFileWrapper {
    class Error : public sturdel::Error {
    public:
        enum class Kind { missingFileWrapper, missingAudiovisualFile, cannotInitializeAudiovisual, unknownType };

        Error(Kind kind, std::string payload = {}) : kind(kind), payload(std::move(payload)) { }

        std::string description() const override;
        std::string domain() const override { return "AudiovisualFileWrapper.Error"; }
        std::int64_t code() const override { return static_cast<std::int64_t>(kind); }
        friend bool operator==(const Error&, const Error&) = default;

        Kind kind;
        // The file name (missingFileWrapper) or the file's path (missingAudiovisualFile,
        // cannotInitializeAudiovisual).
        std::string payload;
    };

    std::shared_ptr<studio::Audiovisual> audiovisual;
    std::string filename;
    std::shared_ptr<platform::foundation::FileWrapper> fileWrapper;

    // Opens one entry of "Composition.plist": the file on disk first, then the child
    // of "Library" (`library`), then the type, then the source. A name that is not one
    // file name inside "Library" is treated as a missing child.
    static AudiovisualFileWrapper open(const AudiovisualModel& model, const std::filesystem::path& libraryURL,
        const std::shared_ptr<platform::foundation::FileWrapper>& library);

    friend bool operator==(const AudiovisualFileWrapper& a, const AudiovisualFileWrapper& b);
};

// The module's one encoder (binary property lists) and decoder of both plists.
const platform::foundation::PropertyListEncoder& propertyListEncoder();
const platform::foundation::PropertyListDecoder& propertyListDecoder();

// True for a file name that stays inside its folder: not empty, not "." or "..",
// without "/" or NUL.
bool isSingleFileName(const std::string& name);

// The child stored under the file's name; none when absent or not a folder.
std::shared_ptr<platform::foundation::FileWrapper> fileWrapper(const platform::foundation::FileWrapper& folder, const File& file);
// The wrapper of a source's movie file, read without loading it and named after it.
// Throws WriteError for a source that is not a movie, the platform's error when the
// movie cannot be read.
std::shared_ptr<platform::foundation::FileWrapper> makeFileWrapper(const studio::Audiovisual& audiovisual);
// Whether two regular files hold the same bytes: the same file number, else equal
// sizes and equal bytes, compared in 1 MiB chunks from disk and stopping at the
// first difference.
bool matchesContents(const platform::foundation::FileWrapper& a, const platform::foundation::FileWrapper& b);

// A document package in memory: "Library" (one movie per distinct source),
// "Composition.plist" and "Configuration.plist". It remembers the media files it
// last wrote or read, so that the next save hands the same file wrappers on and
// unchanged movies are linked, not copied.
//
// Built by one save or open at a time; its two fields are each under a lock of their
// own and may be read from any thread.
class PackageFileWrapper final : public platform::foundation::FileWrapper {
public:
    using AudiovisualFileWrappers = std::vector<AudiovisualFileWrapper>;

    // Without a URL, an empty package; with one, the folder read from there (contents
    // loaded on first ask). Throws std::filesystem::filesystem_error.
    static std::shared_ptr<PackageFileWrapper> make(const std::optional<std::filesystem::path>& url,
        std::optional<AudiovisualFileWrappers> audiovisualFileWrappers = std::nullopt);

    AudiovisualFileWrappers audiovisualFileWrappers() const { return m_audiovisualFileWrappers.get(); }
    void setAudiovisualFileWrappers(AudiovisualFileWrappers wrappers) { m_audiovisualFileWrappers.set(std::move(wrappers)); }
    std::optional<std::filesystem::path> url() const { return m_url.get(); }
    void setURL(std::optional<std::filesystem::path> url) { m_url.set(std::move(url)); }

    // Crash-safe (see FileWrapper); on success `url` is the destination.
    void write(const std::filesystem::path& url, const std::optional<std::filesystem::path>& originalContentsURL) override;

    // Adds "Library" with the composition's media and "Composition.plist", then
    // records the media list. Throws WriteError, the platform's read error of a source
    // movie, or the encoder's error; the media list is then unchanged.
    void wrap(const studio::Composition& composition);
    // Adds "Configuration.plist".
    void wrap(const Configuration& configuration);

    // The composition rebuilt from the package at `url`, after migrating its plists.
    std::shared_ptr<studio::Composition> composition();
    // None without a readable "Configuration.plist".
    std::optional<Configuration> configuration() const;
    CompositionModel compositionModel() const;
    std::optional<ConfigurationModel> configurationModel() const;

private:
    PackageFileWrapper() : FileWrapper(Kind::directory) { }

    sturdel::Atomic<AudiovisualFileWrappers> m_audiovisualFileWrappers;
    sturdel::Atomic<std::optional<std::filesystem::path>> m_url;
};

}
