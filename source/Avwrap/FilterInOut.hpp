#pragma once

#include "Avwrap/FFmpeg.hpp"

#include <memory>
#include <string>
#include <vector>

namespace avwrap {

class Filter;

// One entry of the list of named pads through which a textual graph description
// is joined to filters that already exist: a label, the filter and pad it names,
// and the following entry. `makeNativeList()` builds FFmpeg's list from an entry
// and its successors with one owner, so the list is freed on every path: by
// FFmpeg once handed over, otherwise by the owner. Releasing a long chain walks it
// without recursion. Not thread-safe.
class FilterInOut {
public:
    struct NativeListDeleter {
        void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
    };
    using NativeList = std::unique_ptr<AVFilterInOut, NativeListDeleter>;

    static std::shared_ptr<FilterInOut> make(std::string name = {}, std::shared_ptr<Filter> filter = nullptr, int pad = 0,
        std::shared_ptr<FilterInOut> next = nullptr);
    ~FilterInOut();
    FilterInOut(const FilterInOut&) = delete;
    FilterInOut& operator=(const FilterInOut&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::shared_ptr<Filter>& filter() const { return m_filter; }
    void setFilter(std::shared_ptr<Filter> filter) { m_filter = std::move(filter); }
    int pad() const { return m_pad; }
    void setPad(int pad) { m_pad = pad; }
    const std::shared_ptr<FilterInOut>& next() const { return m_next; }
    void setNext(std::shared_ptr<FilterInOut> next) { m_next = std::move(next); }

    // FFmpeg's pad list for this entry and its successors; null when FFmpeg
    // cannot allocate it.
    NativeList makeNativeList() const;

private:
    FilterInOut(std::string name, std::shared_ptr<Filter> filter, int pad, std::shared_ptr<FilterInOut> next);

    std::string m_name;
    std::shared_ptr<Filter> m_filter;
    int m_pad;
    std::shared_ptr<FilterInOut> m_next;
};

// Links each entry to the one after it (the last keeps its own) and returns them.
std::vector<std::shared_ptr<FilterInOut>>& connected(std::vector<std::shared_ptr<FilterInOut>>& entries);

}
