#pragma once

#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Vistrel/Forward.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace harkline {
class NotificationObserver;
}

namespace vistrel {

// Posted on the default notification center when the screens or their frames have
// really changed, on the thread that posted the platform's screen-parameters
// notification (the main thread). No object.
inline constexpr std::string_view didChangeVisibleScreenParametersNotification
    = "NSApplicationDidChangeVisibleScreenParametersNotification";

// Passes the platform's screen-parameters notification on only for real changes:
// a different list of screen ids, or a screen whose frame moved. Screen objects
// change in place here, so the frames of the last look are kept beside the list.
// `start()` on the main thread; the update runs where the platform posts.
class ScreenConfigurationObserver : public std::enable_shared_from_this<ScreenConfigurationObserver> {
public:
    static std::shared_ptr<ScreenConfigurationObserver> defaultInstance();
    // A fresh observer (tests); the application uses the default one.
    static std::shared_ptr<ScreenConfigurationObserver> make();

    ~ScreenConfigurationObserver();

    bool isStarted() const { return m_isStarted; }
    void start();

private:
    ScreenConfigurationObserver();
    void update();

    struct Kept {
        ScreenPtr screen;
        petrin::Rect frame;
    };
    static std::vector<Kept> currentScreens();

    std::shared_ptr<harkline::NotificationObserver> m_harkline;
    struct Synchronized;
    std::unique_ptr<Synchronized> m_synchronized;
    bool m_isStarted = false;
};

}
