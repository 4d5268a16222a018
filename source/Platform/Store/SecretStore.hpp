#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform::store {

// Secrets (account tokens) kept outside the library database: in the desktop's
// Secret Service (service "Tavro 2"), or, when none answers on the session bus, in
// "$XDG_CONFIG_HOME/Tavro 2/Secrets.json" (folder 0700, file 0600, replaced
// atomically). Thread-safe; values are served from memory after the first read.
// One info line says which backend serves; no value is ever logged.
//
// The keys it writes are listed in an index of its own ("Secret Keys.json" beside
// the secrets file, 0600), written before each secret, so keys whose owner is gone
// (a row deleted while the store could not be reached, a crash between a write and
// its commit) can be found and removed later, in either backend.
class SecretStore {
public:
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual std::string name() const = 0;
        // Throw StoreError when the backend fails.
        virtual std::optional<std::string> read(const std::string& key) = 0;
        virtual void write(const std::string& key, const std::string& value) = 0;
        virtual void remove(const std::string& key) = 0;
    };

    static SecretStore& shared();
    // The file backend at `file`, and the Secret Service backend (false when no
    // Secret Service answers).
    static std::unique_ptr<Backend> fileBackend(std::filesystem::path file);
    static std::unique_ptr<Backend> secretServiceBackend();

    // No `keyIndex`: no keys are listed, and `removeKeysNotIn` finds none.
    explicit SecretStore(std::unique_ptr<Backend> backend, std::filesystem::path keyIndex = {});
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    std::optional<std::string> read(const std::string& key);
    void write(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    std::string backendName() const;

    // Removes the listed keys that start with `prefix` and are not in `kept`; returns
    // how many went. A key the backend fails to remove stays listed (with a warning
    // line) for the next call.
    std::size_t removeKeysNotIn(std::string_view prefix, const std::set<std::string>& kept);

    // For tests: replaces the shared store's backend and its key index (none: choose
    // again on next use).
    static void setSharedBackend(std::unique_ptr<Backend> backend, std::filesystem::path keyIndex = {});

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
