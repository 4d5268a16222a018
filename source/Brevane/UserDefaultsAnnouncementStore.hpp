#pragma once

#include "Brevane/AnnouncementStore.hpp"

#include <memory>
#include <string>

namespace platform::foundation {
class UserDefaults;
}

namespace brevane {

// Keeps each attribute in the user defaults at the dotted path "<keyPath>.<key>",
// so all attributes of one store live in one nested dictionary under the first
// segment of its key path; writing absent removes the entry and every dictionary
// emptied on the way. Reads and writes go straight to the user defaults. Used on
// the main thread; two writers under the same first segment on different threads
// could lose an update.
class UserDefaultsAnnouncementStore final : public AnnouncementStore {
public:
    // Null user defaults mean the standard ones.
    static std::shared_ptr<UserDefaultsAnnouncementStore> make(
        std::shared_ptr<platform::foundation::UserDefaults> userDefaults, std::string keyPath);

    const std::shared_ptr<platform::foundation::UserDefaults>& userDefaults() const { return m_userDefaults; }
    const std::string& keyPath() const { return m_keyPath; }

    std::optional<Value> getValue(const std::string& key) const override;
    void setValue(const std::string& key, std::optional<Value> value) override;

private:
    UserDefaultsAnnouncementStore(std::shared_ptr<platform::foundation::UserDefaults> userDefaults, std::string keyPath);

    std::string pathOf(const std::string& key) const { return m_keyPath + "." + key; }

    std::shared_ptr<platform::foundation::UserDefaults> const m_userDefaults;
    std::string const m_keyPath;
};

}
