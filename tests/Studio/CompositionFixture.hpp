#pragma once

#include "FakeSource.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

#include <mutex>
#include <string>
#include <vector>

// Reaches the composition's nested workhorses, as the document and snapshot code do.
namespace studio {
struct CompositionInternals {
    using Tracks = Composition::Tracks;
    static void suspend(Composition& composition, bool suspended) { composition.m_harkline.isSuspended->store(suspended); }
    static void addLockedWithoutBuffer(Composition& composition, const Tracks& tracks)
    {
        composition.addEntries({}, tracks, nullptr, std::nullopt, std::nullopt, true, nullptr);
    }
    static void removeLockedWithoutBuffer(Composition& composition, const Tracks& tracks)
    {
        composition.removeEntries({}, tracks, nullptr, true, nullptr);
    }
};
}

namespace studioTest {

// A track over a new source of that many seconds.
inline std::shared_ptr<studio::Track> track(double seconds)
{
    return studio::Track::make(FakeSource::make(seconds));
}

// The composition notifications posted while it lives, as "<object tag>:<short name>"
// ("A:Tracks"), tagged by the compositions it was told about ("?" for others).
class NotificationRecorder {
public:
    NotificationRecorder()
    {
        using studio::Composition;
        for (const auto* name : {&Composition::compositionDidChangeNotification(), &Composition::configurationDidChangeNotification(),
                 &Composition::tracksDidChangeNotification(), &Composition::storylinesDidChangeNotification()}) {
            m_tokens.push_back(platform::foundation::NotificationCenter::defaultCenter().addObserver(*name, {}, nullptr,
                [this](const platform::foundation::Notification& notification) { record(notification); }));
        }
    }
    ~NotificationRecorder()
    {
        for (auto& token : m_tokens)
            platform::foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }

    void tag(const std::shared_ptr<studio::Composition>& composition, std::string tag)
    {
        std::lock_guard guard(m_mutex);
        m_tags.emplace_back(composition.get(), std::move(tag));
    }
    // Short names in order: "Composition", "Configuration", "Tracks", "Storylines".
    std::vector<std::string> take()
    {
        std::lock_guard guard(m_mutex);
        return std::exchange(m_names, {});
    }
    std::function<void(const platform::foundation::Notification&)> onPost;

private:
    void record(const platform::foundation::Notification& notification)
    {
        std::string name = notification.name.substr(std::string("Composition").size());
        name = name.substr(0, name.size() - std::string("DidChangeNotification").size());
        std::lock_guard guard(m_mutex);
        std::string prefix;
        for (auto& [object, tag] : m_tags) {
            if (object == notification.object.get())
                prefix = tag + ":";
        }
        if (!m_tags.empty() && prefix.empty())
            prefix = "?:";
        m_names.push_back(prefix + name);
        if (onPost)
            onPost(notification);
    }

    std::mutex m_mutex;
    std::vector<platform::foundation::NotificationCenter::Token> m_tokens;
    std::vector<std::pair<const void*, std::string>> m_tags;
    std::vector<std::string> m_names;
};

}
