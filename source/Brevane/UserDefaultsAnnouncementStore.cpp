#include "Brevane/UserDefaultsAnnouncementStore.hpp"

#include "Petrin/Foundation/KeyPath.PropertyList.hpp"
#include "Petrin/Foundation/KeyPath.Store.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace brevane {

std::shared_ptr<UserDefaultsAnnouncementStore> UserDefaultsAnnouncementStore::make(
    std::shared_ptr<platform::foundation::UserDefaults> userDefaults, std::string keyPath)
{
    if (!userDefaults)
        userDefaults = platform::foundation::UserDefaults::standard();
    return std::shared_ptr<UserDefaultsAnnouncementStore>(
        new UserDefaultsAnnouncementStore(std::move(userDefaults), std::move(keyPath)));
}

UserDefaultsAnnouncementStore::UserDefaultsAnnouncementStore(
    std::shared_ptr<platform::foundation::UserDefaults> userDefaults, std::string keyPath)
    : m_userDefaults(std::move(userDefaults))
    , m_keyPath(std::move(keyPath))
{
}

std::optional<AnnouncementStore::Value> UserDefaultsAnnouncementStore::getValue(const std::string& key) const
{
    return petrin::valueAt(*m_userDefaults, petrin::KeyPath(pathOf(key)));
}

void UserDefaultsAnnouncementStore::setValue(const std::string& key, std::optional<Value> value)
{
    petrin::setValueAt(*m_userDefaults, petrin::KeyPath(pathOf(key)), value);
}

}
