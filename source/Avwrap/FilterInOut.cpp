#include "Avwrap/FilterInOut.hpp"

#include "Avwrap/Filter.hpp"

namespace avwrap {

FilterInOut::FilterInOut(std::string name, std::shared_ptr<Filter> filter, int pad, std::shared_ptr<FilterInOut> next)
    : m_name(std::move(name))
    , m_filter(std::move(filter))
    , m_pad(pad)
    , m_next(std::move(next))
{
}

std::shared_ptr<FilterInOut> FilterInOut::make(std::string name, std::shared_ptr<Filter> filter, int pad, std::shared_ptr<FilterInOut> next)
{
    return std::shared_ptr<FilterInOut>(new FilterInOut(std::move(name), std::move(filter), pad, std::move(next)));
}

FilterInOut::~FilterInOut()
{
    // Detach successors one by one while nothing else holds them, so that a long
    // chain is released in a loop rather than by nested destructors.
    auto next = std::move(m_next);
    while (next && next.use_count() == 1) {
        auto after = std::move(next->m_next);
        next = std::move(after);
    }
}

FilterInOut::NativeList FilterInOut::makeNativeList() const
{
    NativeList head;
    AVFilterInOut** tail = nullptr;
    for (const FilterInOut* entry = this; entry; entry = entry->m_next.get()) {
        AVFilterInOut* native = avfilter_inout_alloc();
        if (!native)
            return nullptr;
        if (!head)
            head.reset(native);
        else
            *tail = native;
        tail = &native->next;
        native->name = av_strdup(entry->m_name.c_str());
        native->filter_ctx = entry->m_filter ? entry->m_filter->pointer() : nullptr;
        native->pad_idx = entry->m_pad;
        native->next = nullptr;
        if (!native->name)
            return nullptr;
    }
    return head;
}

std::vector<std::shared_ptr<FilterInOut>>& connected(std::vector<std::shared_ptr<FilterInOut>>& entries)
{
    for (std::size_t index = 0; index + 1 < entries.size(); ++index)
        entries[index]->setNext(entries[index + 1]);
    return entries;
}

}
