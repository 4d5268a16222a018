#pragma once

#include <compare>
#include <cstdint>

namespace studio {

// What a key action lets another action do beside it: option bits in an integer,
// one kind per action. An action that is not key acts only when the key action
// conforms to the interface of its kind.
template<class Tag>
struct ActionCompatibility {
    std::uint32_t rawValue = 0;
    friend bool operator==(ActionCompatibility, ActionCompatibility) = default;
};

using SeekCompatibility = ActionCompatibility<struct SeekCompatibilityTag>;
using SelectCompatibility = ActionCompatibility<struct SelectCompatibilityTag>;
using PositionCompatibility = ActionCompatibility<struct PositionCompatibilityTag>;
using TrimCompatibility = ActionCompatibility<struct TrimCompatibilityTag>;
using CutCompatibility = ActionCompatibility<struct CutCompatibilityTag>;
using CropCompatibility = ActionCompatibility<struct CropCompatibilityTag>;
using RemoveCompatibility = ActionCompatibility<struct RemoveCompatibilityTag>;
using DuplicateCompatibility = ActionCompatibility<struct DuplicateCompatibilityTag>;

class SeekCompatibleAction {
public:
    virtual SeekCompatibility seekCompatibility() const { return {1}; }

protected:
    ~SeekCompatibleAction() = default;
};

class SelectCompatibleAction {
public:
    virtual SelectCompatibility selectCompatibility() const { return {1}; }

protected:
    ~SelectCompatibleAction() = default;
};

class PositionCompatibleAction {
public:
    virtual PositionCompatibility positionCompatibility() const { return {1}; }

protected:
    ~PositionCompatibleAction() = default;
};

class TrimCompatibleAction {
public:
    virtual TrimCompatibility trimCompatibility() const { return {1}; }

protected:
    ~TrimCompatibleAction() = default;
};

class CutCompatibleAction {
public:
    virtual CutCompatibility cutCompatibility() const { return {1}; }

protected:
    ~CutCompatibleAction() = default;
};

class CropCompatibleAction {
public:
    virtual CropCompatibility cropCompatibility() const { return {1}; }

protected:
    ~CropCompatibleAction() = default;
};

class RemoveCompatibleAction {
public:
    virtual RemoveCompatibility removeCompatibility() const { return {1}; }

protected:
    ~RemoveCompatibleAction() = default;
};

class DuplicateCompatibleAction {
public:
    virtual DuplicateCompatibility duplicateCompatibility() const { return {1}; }

protected:
    ~DuplicateCompatibleAction() = default;
};

}
