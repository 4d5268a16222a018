#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Harkline/Shortcut/Shortcut.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Every shortcut, shortcut-center and recorder notification posted while it lives,
// in order, with the user info the tests look at.
class NotificationLog {
public:
    struct Entry {
        std::string name;
        std::shared_ptr<void> object;
        std::shared_ptr<harkline::Shortcut> shortcut;
        std::optional<harkline::KeyboardHotkey> hotkey;
        bool hasHotkey = false;
    };

    NotificationLog()
    {
        m_token = center().addObserver({}, {}, nullptr, [this](const platform::foundation::Notification& note) {
            if (note.name.rfind("Shortcut", 0) != 0)
                return;
            Entry entry { note.name, note.object, nullptr, std::nullopt, false };
            if (auto it = note.userInfo.find("shortcut"); it != note.userInfo.end())
                entry.shortcut = std::any_cast<std::shared_ptr<harkline::Shortcut>>(it->second);
            if (auto it = note.userInfo.find("hotkey"); it != note.userInfo.end()) {
                entry.hasHotkey = true;
                if (auto* hotkey = std::any_cast<harkline::KeyboardHotkey>(&it->second))
                    entry.hotkey = *hotkey;
                else
                    entry.hotkey = std::any_cast<std::optional<harkline::KeyboardHotkey>>(it->second);
            }
            entries.push_back(std::move(entry));
        });
    }
    ~NotificationLog() { center().removeObserver(m_token); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : entries)
            result.push_back(entry.name);
        return result;
    }
    void clear() { entries.clear(); }

    std::vector<Entry> entries;

private:
    static platform::foundation::NotificationCenter& center()
    {
        return platform::foundation::NotificationCenter::defaultCenter();
    }
    platform::foundation::NotificationCenter::Token m_token;
};

}
