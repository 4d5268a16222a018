#pragma once

#include "Platform/Display/WindowDescription.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform::display {

// The few window-server operations the screen selector needs: taking the keyboard
// and the pointer while another program is active, a stacking group that keeps our
// selector windows above everything else in their own order, and putting the
// cursor back. `current()` is the X server's unless a test installed another.
// Any thread; each implementation locks its own state.
class WindowServer {
public:
    using SpaceId = std::uint64_t;
    // 0 is success, as the window server's own codes are.
    using ErrorCode = std::int32_t;

    static std::shared_ptr<WindowServer> current();
    // Replaces the window server for the whole process (tests); none goes back to X.
    static void setCurrent(std::shared_ptr<WindowServer> server);

    virtual ~WindowServer() = default;

    virtual std::uint32_t mainConnection() = 0;
    // Which events are wanted while another program is active (0: none).
    virtual ErrorCode setBackgroundEventMask(std::uint32_t connection, std::uint64_t mask) = 0;
    // Takes (a non-zero mask) or releases (0) the keyboard and the pointer. `mode` 1
    // after each delivered event retries a grab that failed before.
    virtual ErrorCode setEventCapture(std::uint32_t connection, std::uint32_t options, std::uint64_t mask, std::int64_t mode) = 0;
    virtual ErrorCode setConnectionProperty(std::uint32_t connection, std::uint32_t target, const std::string& key, bool value) = 0;

    virtual SpaceId spaceCreate(std::uint32_t connection, std::int64_t options) = 0;
    virtual void spaceSetAbsoluteLevel(std::uint32_t connection, SpaceId space, std::int64_t level) = 0;
    virtual void showSpaces(std::uint32_t connection, const std::vector<SpaceId>& spaces) = 0;
    virtual void hideSpaces(std::uint32_t connection, const std::vector<SpaceId>& spaces) = 0;
    virtual void addWindowsToSpaces(std::uint32_t connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) = 0;
    virtual void removeWindowsFromSpaces(std::uint32_t connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) = 0;
    virtual void spaceDestroy(std::uint32_t connection, SpaceId space) = 0;

    // The stacking order of the group follows these levels (higher above).
    virtual void setWindowLevel(WindowId window, std::int64_t level) = 0;
    virtual void restoreCursor() = 0;
};

// Remembers every call as one line ("spaceCreate(1, 1) -> 1"), for tests of the
// call sequences. Codes to answer may be set per operation name.
class RecordingWindowServer final : public WindowServer {
public:
    static std::shared_ptr<RecordingWindowServer> make() { return std::make_shared<RecordingWindowServer>(); }

    std::vector<std::string> calls() const;
    void clear();
    void setFailure(const std::string& operation, ErrorCode code);

    std::uint32_t mainConnection() override;
    ErrorCode setBackgroundEventMask(std::uint32_t connection, std::uint64_t mask) override;
    ErrorCode setEventCapture(std::uint32_t connection, std::uint32_t options, std::uint64_t mask, std::int64_t mode) override;
    ErrorCode setConnectionProperty(std::uint32_t connection, std::uint32_t target, const std::string& key, bool value) override;
    SpaceId spaceCreate(std::uint32_t connection, std::int64_t options) override;
    void spaceSetAbsoluteLevel(std::uint32_t connection, SpaceId space, std::int64_t level) override;
    void showSpaces(std::uint32_t connection, const std::vector<SpaceId>& spaces) override;
    void hideSpaces(std::uint32_t connection, const std::vector<SpaceId>& spaces) override;
    void addWindowsToSpaces(std::uint32_t connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) override;
    void removeWindowsFromSpaces(std::uint32_t connection, const std::vector<WindowId>& windows, const std::vector<SpaceId>& spaces) override;
    void spaceDestroy(std::uint32_t connection, SpaceId space) override;
    void setWindowLevel(WindowId window, std::int64_t level) override;
    void restoreCursor() override;

private:
    void record(std::string line);
    ErrorCode failure(const std::string& operation) const;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, ErrorCode> m_failures;
    SpaceId m_nextSpace = 1;
};

}
