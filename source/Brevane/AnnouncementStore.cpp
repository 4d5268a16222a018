#include "Brevane/AnnouncementStore.hpp"

namespace brevane {

std::shared_ptr<AnnouncementStore> AnnouncementStore::make()
{
    return std::shared_ptr<AnnouncementStore>(new AnnouncementStore());
}

std::optional<AnnouncementStore::Value> AnnouncementStore::getValue(const std::string&) const
{
    return std::nullopt;
}

void AnnouncementStore::setValue(const std::string&, std::optional<Value>) { }

}
