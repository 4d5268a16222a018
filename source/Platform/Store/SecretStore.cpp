#include "Platform/Store/SecretStore.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Foundation/UserFolders.hpp"
#include "Platform/Store/StoreError.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <span>

namespace platform::store {

namespace {

class FileBackend final : public SecretStore::Backend {
public:
    explicit FileBackend(std::filesystem::path file) : m_file(std::move(file)) { }

    std::string name() const override { return "file " + m_file.string(); }

    std::optional<std::string> read(const std::string& key) override
    {
        auto all = load();
        auto found = all.find(key);
        if (found == all.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    }

    void write(const std::string& key, const std::string& value) override
    {
        auto all = load();
        all[key] = value;
        save(all);
    }

    void remove(const std::string& key) override
    {
        auto all = load();
        if (all.erase(key))
            save(all);
    }

private:
    nlohmann::json load()
    {
        removeStaleOnce();
        std::ifstream stream(m_file, std::ios::binary);
        if (!stream)
            return nlohmann::json::object();
        std::string text((std::istreambuf_iterator<char>(stream)), {});
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_object())
            throw StoreError(StoreError::Kind::invalidRequest, "the secrets file " + m_file.string() + " is not readable");
        return parsed;
    }

    // Replaced atomically (0600), so a crash leaves the old or the new file, never a
    // torn one. A writer killed before its rename leaves a temporary holding secrets:
    // those go the first time this process touches the file.
    void save(const nlohmann::json& all)
    {
        removeStaleOnce();
        std::string text = all.dump();
        std::string failure;
        if (!foundation::AtomicFile::write(m_file,
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), failure, 0600))
            throw StoreError(StoreError::Kind::invalidRequest, "cannot save the secrets file: " + failure);
    }

    void removeStaleOnce()
    {
        if (m_staleRemoved)
            return;
        m_staleRemoved = true;
        foundation::AtomicFile::removeStaleTemporaries(m_file);
    }

    std::filesystem::path m_file;
    bool m_staleRemoved = false;
};

std::filesystem::path defaultSecretsFile()
{
    return foundation::applicationFolder(foundation::UserFolder::config) / "Secrets.json";
}

std::filesystem::path defaultKeyIndex()
{
    return foundation::applicationFolder(foundation::UserFolder::config) / "Secret Keys.json";
}

// The keys listed in `file`; none when it is missing. An unreadable index lists
// nothing (with a warning line): its keys are then never removed, which is safe.
std::set<std::string> readKeyIndex(const std::filesystem::path& file)
{
    std::set<std::string> keys;
    foundation::AtomicFile::removeStaleTemporaries(file);
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return keys;
    auto parsed = nlohmann::json::parse(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>(), nullptr, false);
    if (!parsed.is_array()) {
        foundation::systemLog("Ignoring the unreadable secret key index " + file.string());
        return keys;
    }
    for (const auto& key : parsed)
        if (key.is_string())
            keys.insert(key.get<std::string>());
    return keys;
}

void writeKeyIndex(const std::filesystem::path& file, const std::set<std::string>& keys)
{
    const std::string text = nlohmann::json(keys).dump();
    std::string failure;
    if (!foundation::AtomicFile::write(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), failure, 0600))
        throw StoreError(StoreError::Kind::invalidRequest, "cannot save the secret key index: " + failure);
}

std::unique_ptr<SecretStore::Backend> chooseBackend()
{
    auto backend = SecretStore::secretServiceBackend();
    if (!backend)
        backend = SecretStore::fileBackend(defaultSecretsFile());
    foundation::systemLog("Secrets are kept in the " + backend->name(), foundation::SystemLogLevel::info);
    return backend;
}

std::mutex sharedMutex;
std::unique_ptr<SecretStore> sharedStore;

}

struct SecretStore::State {
    mutable std::mutex mutex;
    std::unique_ptr<Backend> backend;
    // Known values; none for a key known to be absent.
    std::map<std::string, std::optional<std::string>> cache;
    std::filesystem::path keyIndex;
    // The index's keys, read at first use.
    std::optional<std::set<std::string>> indexed;

    std::set<std::string>& indexedKeys()
    {
        if (!indexed)
            indexed = keyIndex.empty() ? std::set<std::string>() : readKeyIndex(keyIndex);
        return *indexed;
    }

    void list(const std::string& key)
    {
        if (keyIndex.empty() || indexedKeys().contains(key))
            return;
        auto keys = indexedKeys();
        keys.insert(key);
        writeKeyIndex(keyIndex, keys);
        indexed = std::move(keys);
    }

    void unlist(const std::string& key)
    {
        if (keyIndex.empty() || !indexedKeys().contains(key))
            return;
        auto keys = indexedKeys();
        keys.erase(key);
        writeKeyIndex(keyIndex, keys);
        indexed = std::move(keys);
    }
};

std::unique_ptr<SecretStore::Backend> SecretStore::fileBackend(std::filesystem::path file)
{
    return std::make_unique<FileBackend>(std::move(file));
}

SecretStore::SecretStore(std::unique_ptr<Backend> backend, std::filesystem::path keyIndex)
    : m_state(std::make_unique<State>())
{
    m_state->backend = std::move(backend);
    m_state->keyIndex = std::move(keyIndex);
}

SecretStore::~SecretStore() = default;

SecretStore& SecretStore::shared()
{
    std::lock_guard guard(sharedMutex);
    if (!sharedStore)
        sharedStore = std::make_unique<SecretStore>(chooseBackend(), defaultKeyIndex());
    return *sharedStore;
}

void SecretStore::setSharedBackend(std::unique_ptr<Backend> backend, std::filesystem::path keyIndex)
{
    std::lock_guard guard(sharedMutex);
    sharedStore = backend ? std::make_unique<SecretStore>(std::move(backend), std::move(keyIndex)) : nullptr;
}

std::optional<std::string> SecretStore::read(const std::string& key)
{
    std::lock_guard guard(m_state->mutex);
    auto found = m_state->cache.find(key);
    if (found != m_state->cache.end())
        return found->second;
    auto value = m_state->backend->read(key);
    m_state->cache.emplace(key, value);
    return value;
}

void SecretStore::write(const std::string& key, const std::string& value)
{
    std::lock_guard guard(m_state->mutex);
    // Listed first: a crash after the write leaves a key the index knows.
    m_state->list(key);
    m_state->backend->write(key, value);
    m_state->cache.insert_or_assign(key, value);
}

void SecretStore::remove(const std::string& key)
{
    std::lock_guard guard(m_state->mutex);
    m_state->backend->remove(key);
    m_state->cache.insert_or_assign(key, std::nullopt);
    m_state->unlist(key);
}

std::size_t SecretStore::removeKeysNotIn(std::string_view prefix, const std::set<std::string>& kept)
{
    std::lock_guard guard(m_state->mutex);
    std::set<std::string> keys = m_state->indexedKeys();
    std::size_t removed = 0;
    for (const auto& key : keys) {
        if (!key.starts_with(prefix) || kept.contains(key))
            continue;
        try {
            m_state->backend->remove(key);
        } catch (const StoreError& error) {
            foundation::systemLog("Could not remove a secret no account names: " + error.description());
            continue;
        }
        m_state->cache.insert_or_assign(key, std::nullopt);
        m_state->unlist(key);
        ++removed;
    }
    if (removed)
        foundation::systemLog("Removed " + std::to_string(removed) + (removed == 1 ? " secret" : " secrets") + " no account names");
    return removed;
}

std::string SecretStore::backendName() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->backend->name();
}

}
