#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"

#include <functional>
#include <memory>
#include <string>

namespace avwrap {

// A filter type of libavfilter, looked up by name; owns nothing. Two definitions
// are equal when they name the same filter type.
class FilterDefinition final : public Identifiable {
public:
    // Null when libavfilter knows no filter of that name.
    static std::shared_ptr<FilterDefinition> make(const std::string& name)
    {
        const AVFilter* filter = avfilter_get_by_name(name.c_str());
        return filter ? std::shared_ptr<FilterDefinition>(new FilterDefinition(filter)) : nullptr;
    }

    const AVFilter* pointer() const { return m_pointer; }

private:
    explicit FilterDefinition(const AVFilter* pointer) : m_pointer(pointer) { }

    bool isEqual(const Identifiable& other) const override
    {
        auto* definition = dynamic_cast<const FilterDefinition*>(&other);
        return definition && definition->m_pointer == m_pointer;
    }
    std::size_t identityHash() const override { return std::hash<const void*> {}(m_pointer); }

    const AVFilter* m_pointer;
};

}
