#pragma once

namespace brevane {

class Announcement;
class AnnouncementCenter;
class AnnouncementStore;
class RestorableAnnouncement;
class UserDefaultsAnnouncementStore;

}
