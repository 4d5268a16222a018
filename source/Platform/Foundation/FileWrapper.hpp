#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

// A tree of files in memory that stands for a file or folder on disk: folders with
// their children by key, and regular files whose bytes are read from disk on first
// ask (a file read from disk is never loaded just to be written again).
//
// Writing is crash-safe: the tree is written into a new hidden sibling folder
// ".<name>.saving-XXXXXX" of the destination and swapped in with one atomic rename
// (RENAME_EXCHANGE when something is there), so a reader or a kill at any moment
// sees the whole old tree or the whole new one. Unchanged files that lie in the
// original contents are hard-linked, other files read from disk are copied in the
// kernel (a reflink where the filesystem offers one); only bytes held in memory are
// written. A later write removes what an interrupted one left behind.
//
// Writes of one destination in this process take turns: each holds the destination's
// lock from the removal of earlier leftovers to the swap, so no writer removes the
// folder another one is building, and reading a folder's tree (`make`) waits for a
// write of that folder under way, never listing it between two names.
//
// A wrapper is built by one thread and then may be read from any; the lazily read
// contents and the children are each under the wrapper's own mutex. Writing one tree
// from two threads at once is not supported.
class FileWrapper : public std::enable_shared_from_this<FileWrapper> {
public:
    using Children = std::map<std::string, std::shared_ptr<FileWrapper>>;

    // What the file system reported when the wrapper was read (or last written).
    struct Attributes {
        // The file-system file number: (st_dev, st_ino). An inode number alone
        // repeats across file systems.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> fileNumber;
        std::optional<std::uint64_t> size;
        friend bool operator==(const Attributes&, const Attributes&) = default;
    };

    // Reads the file or folder at `url` (symbolic links among a folder's children are
    // left out). Contents are not loaded. Throws std::filesystem::filesystem_error.
    static std::shared_ptr<FileWrapper> make(const std::filesystem::path& url);
    static std::shared_ptr<FileWrapper> makeDirectory(const Children& children = {});
    static std::shared_ptr<FileWrapper> makeRegularFile(std::vector<std::uint8_t> contents);

    virtual ~FileWrapper() = default;
    FileWrapper(const FileWrapper&) = delete;
    FileWrapper& operator=(const FileWrapper&) = delete;

    bool isRegularFile() const { return m_kind == Kind::regularFile; }
    bool isDirectory() const { return m_kind == Kind::directory; }

    std::optional<std::string> preferredFilename() const;
    void setPreferredFilename(std::optional<std::string> name);

    // Directory only: stores the child under its preferred file name, or, when that
    // key is taken, under "<stem> 2<ext>", "<stem> 3<ext>" …; returns the key. A
    // child without a preferred name is stored as "Untitled".
    std::string addFileWrapper(const std::shared_ptr<FileWrapper>& child);
    void removeFileWrapper(const std::string& key);
    Children fileWrappers() const;
    std::shared_ptr<FileWrapper> fileWrapper(const std::string& key) const;

    Attributes fileAttributes() const;
    // The bytes of a regular file: from memory, or read from disk on first ask and
    // then kept. None for a folder, or when the file can no longer be read.
    std::optional<std::vector<std::uint8_t>> regularFileContents() const;
    // The file on disk that holds this regular file's unchanged bytes, if any; lets
    // a caller stream them instead of loading them.
    std::optional<std::filesystem::path> contentsPath() const;

    // Writes the tree to `url` crash-safely (see above). A regular file whose bytes
    // come unchanged from a file inside `originalContentsURL` is hard-linked.
    // Afterwards every regular file of the tree is backed by its new place on disk.
    // Throws std::filesystem::filesystem_error; on failure `url` is as it was.
    virtual void write(const std::filesystem::path& url, const std::optional<std::filesystem::path>& originalContentsURL);

    // The prefix of the sibling folder a write of `url` builds in: ".<name>.saving-".
    static std::string savingPrefix(const std::filesystem::path& url);

    // What a write killed part-way left in `folder`, last changed before `before`
    // (the start of the running process, so that no write of its own is touched).
    struct Recovery {
        // Trees put back at their names: the old tree had been moved aside and the
        // new one had not yet taken the name.
        std::vector<std::filesystem::path> restored;
        std::vector<std::filesystem::path> removed;
        // Leftovers that could not be removed or put back, with the reason.
        std::vector<std::pair<std::filesystem::path, std::string>> failed;
    };
    static Recovery recoverInterruptedWrites(const std::filesystem::path& folder, std::filesystem::file_time_type before);

protected:
    enum class Kind { regularFile, directory };
    explicit FileWrapper(Kind kind) : m_kind(kind) { }

    // Second phase of building a wrapper of a subclass from disk: reads `url` into
    // this (empty) wrapper, which must be of the kind found there.
    void readContents(const std::filesystem::path& url);

private:
    void readTree(const std::filesystem::path& url);
    struct Written;
    struct Flushes;
    void writeItem(const std::filesystem::path& path, const std::optional<std::filesystem::path>& original, std::vector<Written>& written,
        Flushes& flushes, bool isRoot) const;
    void writeRegularFile(const std::filesystem::path& path, const std::optional<std::filesystem::path>& original, Flushes& flushes) const;
    void backBy(const std::filesystem::path& path);

    const Kind m_kind;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_preferredFilename;
    Children m_children;
    // A regular file: the file it was read from (or last written to), and its bytes
    // once asked for or when made in memory.
    std::optional<std::filesystem::path> m_path;
    mutable std::optional<std::vector<std::uint8_t>> m_contents;
    Attributes m_attributes;
};

}
