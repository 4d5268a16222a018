#pragma once

#include "Vistrel/Interaction/Interaction.Timers.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace vistrel::test {

// One-shot timers on virtual time: `advance` fires what falls due, in order,
// including timers that handlers schedule on the way.
class VirtualTimers final : public InteractionTimers {
public:
    class Entry final : public Timer {
    public:
        Entry(double due, std::function<void()> handler) : due(due), handler(std::move(handler)) { }
        void invalidate() override { valid = false; }
        bool isValid() const override { return valid; }
        double due;
        std::function<void()> handler;
        bool valid = true;
    };

    std::shared_ptr<Timer> schedule(double delay, std::function<void()> handler) override
    {
        auto entry = std::make_shared<Entry>(m_now + delay, std::move(handler));
        m_entries.push_back(entry);
        return entry;
    }

    void advance(double seconds)
    {
        double end = m_now + seconds;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : m_entries)
                if (entry->valid && entry->due <= end + 1e-9 && (!next || entry->due < next->due))
                    next = entry;
            if (!next)
                break;
            m_now = std::max(m_now, next->due);
            next->valid = false;
            next->handler();
        }
        m_now = end;
        std::erase_if(m_entries, [](const auto& entry) { return !entry->valid; });
    }

    double now() const { return m_now; }

private:
    double m_now = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}
