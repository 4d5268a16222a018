#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::store {

// Secrets (account tokens) kept outside the library database: in the desktop's
// Secret Service (service "Tavro 2"), or, when none answers on the session bus, in
// "$XDG_CONFIG_HOME/Tavro 2/Secrets.json" (folder 0700, file 0600, replaced
// atomically). Thread-safe; values are served from memory after the first read.
// One info line says which backend serves; no value is ever logged.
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

    explicit SecretStore(std::unique_ptr<Backend> backend);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    std::optional<std::string> read(const std::string& key);
    void write(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    std::string backendName() const;

    // For tests: replaces the shared store's backend (none: choose again on next use).
    static void setSharedBackend(std::unique_ptr<Backend> backend);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
