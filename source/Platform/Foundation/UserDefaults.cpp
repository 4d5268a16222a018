#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Foundation/UserFolders.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/Foundation/PropertyListText.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/SystemLog.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::foundation {

namespace {

// Stores with a file, so that pending changes reach the disk at normal exit.
struct LiveStores {
    std::mutex mutex;
    std::vector<std::weak_ptr<UserDefaults>> stores;
};

LiveStores& liveStores()
{
    // Never destroyed: the exit handler may run after static destructors have started.
    static auto* stores = new LiveStores;
    return *stores;
}

void synchronizeLiveStores()
{
    std::vector<std::shared_ptr<UserDefaults>> alive;
    {
        std::lock_guard guard(liveStores().mutex);
        for (auto& weak : liveStores().stores) {
            if (auto store = weak.lock())
                alive.push_back(std::move(store));
        }
    }
    for (auto& store : alive)
        store->synchronize();
}

void registerLiveStore(const std::shared_ptr<UserDefaults>& store)
{
    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit(synchronizeLiveStores); });
    std::lock_guard guard(liveStores().mutex);
    std::erase_if(liveStores().stores, [](auto& weak) { return weak.expired(); });
    liveStores().stores.push_back(store);
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// Whether the file can hold the value (and other property-list readers read it back);
// throws EncodingError where it cannot.
void checkStorable(const PropertyList& value, CodingPath& path)
{
    switch (value.kind()) {
    case PropertyList::Kind::string:
        if (!propertylisttext::isValidUTF8(*value.string()))
            throw EncodingError(path, "Text is not valid UTF-8.");
        break;
    case PropertyList::Kind::date: {
        double unix = value.date()->unixTime();
        if (!std::isfinite(unix) || unix < -62167219200.0 || unix >= 253402300800.0)
            throw EncodingError(path, "Date is outside the years 0000-9999.");
        break;
    }
    case PropertyList::Kind::array: {
        std::size_t index = 0;
        for (auto& element : *value.array()) {
            path.push_back("Index " + std::to_string(index++));
            checkStorable(element, path);
            path.pop_back();
        }
        break;
    }
    case PropertyList::Kind::dictionary:
        for (auto& [key, element] : *value.dictionary()) {
            path.push_back(key);
            if (!propertylisttext::isValidUTF8(key))
                throw EncodingError(path, "Key is not valid UTF-8.");
            checkStorable(element, path);
            path.pop_back();
        }
        break;
    default:
        break;
    }
}


}

std::filesystem::path UserDefaults::standardFile()
{
    return applicationFolder(UserFolder::config) / "Defaults.plist";
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    // Never destroyed: the exit handler writes its pending changes.
    static auto* standard = new std::shared_ptr<UserDefaults>(make(standardFile()));
    return *standard;
}

std::shared_ptr<UserDefaults> UserDefaults::make(std::filesystem::path file)
{
    std::shared_ptr<UserDefaults> store(new UserDefaults(std::move(file)));
    if (!store->m_file.empty()) {
        store->load();
        registerLiveStore(store);
    }
    return store;
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : m_file(std::move(file))
{
    if (!m_file.empty())
        m_queue = SerialQueue::make("UserDefaults");
}

UserDefaults::~UserDefaults()
{
    if (!m_file.empty())
        writePending();
}

void UserDefaults::load()
{
    // Temporaries of writes that a crash or a kill interrupted; young ones may belong
    // to another process writing right now.
    if (auto removed = AtomicFile::removeStaleTemporaries(m_file))
        systemLog("UserDefaults: removed " + std::to_string(removed) + " temporary file(s) of interrupted writes beside " + m_file.string() + ".");
    std::error_code error;
    if (!std::filesystem::exists(m_file, error))
        return;

    std::string failure;
    int descriptor = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // Unreadable is not corrupt: leave the file where it is.
        systemLog("UserDefaults: cannot read " + m_file.string() + ": " + errnoText(errno) + "; starting empty.");
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    while (true) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(descriptor);

    try {
        auto root = PropertyListSerialization::fromData(bytes);
        if (auto dictionary = root.dictionary()) {
            m_values = std::move(*dictionary);
            return;
        }
        failure = "the top-level value is no dictionary";
    } catch (const DecodingError& decodingError) {
        failure = decodingError.description();
    }

    auto aside = m_file;
    aside += ".corrupt";
    if (::rename(m_file.c_str(), aside.c_str()) == 0)
        systemLog("UserDefaults: " + m_file.string() + " is corrupt (" + failure + "); moved it to " + aside.string() + " and started empty.");
    else
        systemLog("UserDefaults: " + m_file.string() + " is corrupt (" + failure + ") and could not be moved aside: " + errnoText(errno)
            + "; started empty.");
}

std::optional<PropertyList> UserDefaults::object(std::string_view key) const
{
    auto release = m_lock.scoped();
    if (auto value = m_values.find(key))
        return *value;
    if (auto value = m_registered.find(key))
        return *value;
    return std::nullopt;
}

void UserDefaults::set(std::string_view key, std::optional<PropertyList> value)
{
    if (value) {
        CodingPath path { std::string(key) };
        if (!propertylisttext::isValidUTF8(key))
            throw EncodingError(path, "Key is not valid UTF-8.");
        checkStorable(*value, path);
    }
    {
        auto release = m_lock.scoped();
        if (value)
            m_values.set(std::string(key), std::move(*value));
        else if (!m_values.erase(key))
            return;
        m_isDirty = true;
    }
    scheduleWrite();
}

void UserDefaults::removeObject(std::string_view key)
{
    set(key, std::nullopt);
}

void UserDefaults::registerDefaults(const PropertyList::Dictionary& defaults)
{
    auto release = m_lock.scoped();
    for (auto& [key, value] : defaults)
        m_registered.set(key, value);
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const
{
    auto release = m_lock.scoped();
    PropertyList::Dictionary merged = m_registered;
    for (auto& [key, value] : m_values)
        merged.set(key, value);
    return merged;
}

PropertyList::Dictionary UserDefaults::persistentDomain() const
{
    auto release = m_lock.scoped();
    return m_values;
}

std::uint64_t UserDefaults::fileWriteCount() const
{
    // A write in flight may already have put its file in place: it counts once it ends.
    auto writing = m_writeLock.scoped();
    auto release = m_lock.scoped();
    return m_fileWriteCount;
}

bool UserDefaults::synchronize()
{
    if (m_file.empty())
        return true;
    return writePending();
}

void UserDefaults::scheduleWrite()
{
    if (m_file.empty())
        return;
    {
        auto release = m_lock.scoped();
        if (m_isWriteScheduled)
            return;
        m_isWriteScheduled = true;
    }
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    m_queue->asyncAfter(coalescingDelay, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_lock.locked([&] { self->m_isWriteScheduled = false; });
        self->writePending();
    });
}

bool UserDefaults::writePending()
{
    auto writing = m_writeLock.scoped();
    PropertyList snapshot(PropertyList::Dictionary {});
    {
        auto release = m_lock.scoped();
        if (!m_isDirty)
            return true;
        snapshot = PropertyList(m_values);
        m_isDirty = false;
    }

    std::string failure;
    bool written = false;
    try {
        // Binary, as the platform's own defaults are stored: it holds every string,
        // where XML 1.0 cannot carry U+0000 and most control characters.
        written = AtomicFile::write(m_file, PropertyListSerialization::data(snapshot, PropertyListSerialization::Format::binary), failure);
    } catch (const EncodingError& error) {
        failure = error.description();
    }
    if (!written) {
        systemLog("UserDefaults: cannot save " + m_file.string() + ": " + failure);
        // Kept dirty: the next change or synchronize tries again.
        m_lock.locked([&] { m_isDirty = true; });
        return false;
    }
    m_lock.locked([&] { ++m_fileWriteCount; });
    return true;
}

}
