#pragma once

#include "Studio/Studio/Composition.hpp"

#include <cstdint>
#include <memory>

namespace studio {

// Rendered frames kept for a renderer, by frame number.
class RendererCache {
public:
    virtual ~RendererCache() = default;
    virtual bool contains(std::int64_t frame) const = 0;
    virtual std::shared_ptr<Composition::Render> read(std::int64_t frame) = 0;
    virtual void write(std::shared_ptr<Composition::Render> render, std::int64_t frame) = 0;
    virtual void clear(std::int64_t frame) = 0;
    virtual void clearAll() = 0;

    // The frame subscript: a render writes, none clears.
    std::shared_ptr<Composition::Render> operator[](std::int64_t frame) { return read(frame); }
    void set(std::int64_t frame, std::shared_ptr<Composition::Render> render)
    {
        if (render)
            write(std::move(render), frame);
        else
            clear(frame);
    }
};

}
