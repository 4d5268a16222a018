#pragma once

#include <cstddef>
#include <functional>

namespace avwrap {

// Identity equality for the transcoding classes: two references are equal only
// when they denote the same object, whatever their contents.
class Identable {
public:
    virtual ~Identable() = default;

    friend bool operator==(const Identable& left, const Identable& right) { return &left == &right; }

protected:
    Identable() = default;
    Identable(const Identable&) = default;
    Identable& operator=(const Identable&) = default;
};

// The same identity equality and hashing for the owners of FFmpeg objects
// (frames, packets, streams, codecs, formats, filters). The definitions, which
// wrap FFmpeg's static descriptions, compare by the description instead.
class Identifiable {
public:
    virtual ~Identifiable() = default;

    friend bool operator==(const Identifiable& left, const Identifiable& right) { return left.isEqual(right); }
    std::size_t hashValue() const { return identityHash(); }

protected:
    Identifiable() = default;
    Identifiable(const Identifiable&) = default;
    Identifiable& operator=(const Identifiable&) = default;

    virtual bool isEqual(const Identifiable& other) const { return this == &other; }
    virtual std::size_t identityHash() const { return std::hash<const void*> {}(this); }
};

}
