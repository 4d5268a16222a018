#pragma once

#include "Platform/Foundation/PropertyList.hpp"
#include "Sturdel/Lock.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

class SerialQueue;

// The user's settings: property-list values by string key, with registered defaults
// beneath them, persisted as a binary property list (it holds every string; XML 1.0
// cannot carry U+0000). A file in the XML form, as earlier builds wrote it, is read
// and rewritten in binary at the next write.
//
// Thread-safe: every member may be called from any thread. The values live in
// memory under the object's Lock, so a read is a lookup and never touches the disk.
// Writes mark the store dirty and schedule one file write on the store's serial
// queue after `coalescingDelay`, so a burst of writes becomes one file write. The
// file is replaced atomically through AtomicFile (a mode-0600 temporary file in the
// same folder, renamed over it); loading removes the temporaries that interrupted
// writes left, once they are a minute old. Pending changes are written by
// `synchronize()`, when the store is destroyed, and at normal process exit.
//
// Registered defaults are never persisted. A file that cannot be read as a
// property-list dictionary is moved aside (to "<name>.corrupt") with a system-log
// line, and the store starts empty.
//
// `Value`, `object` and `set` make it a key-value store for dotted key paths.
class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    using Value = PropertyList;

    static constexpr std::chrono::milliseconds coalescingDelay { 100 };

    // The process's defaults at `standardFile()` as it was on first use.
    static std::shared_ptr<UserDefaults> standard();
    // `$XDG_CONFIG_HOME/Tavro 2/Defaults.plist`, with `~/.config` when the variable
    // is unset, empty or not an absolute path.
    static std::filesystem::path standardFile();
    // Defaults loaded from and persisted to `file`; an empty path keeps them in memory only.
    static std::shared_ptr<UserDefaults> make(std::filesystem::path file);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // The value stored under the key, else the registered default, else absent.
    std::optional<PropertyList> object(std::string_view key) const;
    // Stores the value; absent removes the key. Throws EncodingError (and stores
    // nothing) for a value the file form cannot hold: text that is not UTF-8, a date
    // outside the years 0000-9999.
    void set(std::string_view key, std::optional<PropertyList> value);
    void removeObject(std::string_view key);

    // Typed reads through the platform's number bridging (PropertyList::as): an
    // integral number reads as an integer, any number as a double, 0/1 or a Boolean as
    // a Boolean; a value of another type reads as absent.
    template<typename T>
    std::optional<T> value(std::string_view key) const
    {
        return read(key, [](const PropertyList* stored) { return stored ? stored->as<T>() : std::nullopt; });
    }

    // Calls `reader` with the value `object(key)` would return (null when absent)
    // without copying it, under the store's lock: `reader` must be short and must not
    // call back into this store.
    template<typename Reader>
    auto read(std::string_view key, Reader&& reader) const
    {
        auto release = m_lock.scoped();
        const PropertyList* stored = m_values.find(key);
        if (!stored)
            stored = m_registered.find(key);
        return std::forward<Reader>(reader)(stored);
    }
    // Calls `reader` with a lookup (std::string_view key -> const PropertyList*, null
    // when absent) that finds what `read` would hand over, for any number of keys under
    // one hold of the store's lock, so the values seen are of one moment. The same
    // rules as `read`: short, no call back into this store, no pointer kept.
    template<typename Reader>
    auto readMany(Reader&& reader) const
    {
        auto release = m_lock.scoped();
        auto const lookup = [this](std::string_view key) {
            const PropertyList* stored = m_values.find(key);
            return stored ? stored : m_registered.find(key);
        };
        return std::forward<Reader>(reader)(lookup);
    }
    std::optional<bool> boolValue(std::string_view key) const { return value<bool>(key); }
    std::optional<std::int64_t> integer(std::string_view key) const { return value<std::int64_t>(key); }
    std::optional<double> doubleValue(std::string_view key) const { return value<double>(key); }
    std::optional<std::string> string(std::string_view key) const { return value<std::string>(key); }
    std::optional<PropertyList::Data> data(std::string_view key) const { return value<PropertyList::Data>(key); }
    std::optional<PropertyList::Date> date(std::string_view key) const { return value<PropertyList::Date>(key); }
    std::optional<PropertyList::Array> array(std::string_view key) const { return value<PropertyList::Array>(key); }
    std::optional<PropertyList::Dictionary> dictionary(std::string_view key) const { return value<PropertyList::Dictionary>(key); }

    // Adds the entries to the registered defaults (an entry replaces an earlier
    // registration of its key). Registered defaults live only in memory.
    void registerDefaults(const PropertyList::Dictionary& defaults);
    // The stored values over the registered defaults.
    PropertyList::Dictionary dictionaryRepresentation() const;
    // The stored values alone, in the order they were first stored.
    PropertyList::Dictionary persistentDomain() const;

    // Writes pending changes now, on the calling thread. False when the file could
    // not be written (the reason goes to the system log).
    bool synchronize();

    // How many times the file has been written by this store.
    std::uint64_t fileWriteCount() const;

private:
    explicit UserDefaults(std::filesystem::path file);

    void load();
    void scheduleWrite();
    bool writePending();

    const std::filesystem::path m_file;
    std::shared_ptr<SerialQueue> m_queue;

    mutable sturdel::Lock m_lock;
    PropertyList::Dictionary m_values;
    PropertyList::Dictionary m_registered;
    bool m_isDirty = false;
    bool m_isWriteScheduled = false;
    std::uint64_t m_fileWriteCount = 0;

    // Held across taking a snapshot and writing it, so snapshots reach the disk in order.
    mutable sturdel::Lock m_writeLock;
};

}
