#include "Vistrel/Screen/Screen.Observer.hpp"

#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Platform/Display/Screen.hpp"
#include "Sturdel/Atomic.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <algorithm>

namespace vistrel {

struct ScreenConfigurationObserver::Synchronized {
    std::shared_ptr<sturdel::Lock> lock = sturdel::Lock::make();
    sturdel::Atomic<std::vector<Kept>> screens {{}, lock};
};

std::shared_ptr<ScreenConfigurationObserver> ScreenConfigurationObserver::defaultInstance()
{
    static auto instance = make();
    return instance;
}

std::shared_ptr<ScreenConfigurationObserver> ScreenConfigurationObserver::make()
{
    return std::shared_ptr<ScreenConfigurationObserver>(new ScreenConfigurationObserver);
}

ScreenConfigurationObserver::ScreenConfigurationObserver()
    : m_harkline(harkline::NotificationObserver::make(true))
    , m_synchronized(std::make_unique<Synchronized>())
{
}

ScreenConfigurationObserver::~ScreenConfigurationObserver() = default;

std::vector<ScreenConfigurationObserver::Kept> ScreenConfigurationObserver::currentScreens()
{
    std::vector<Kept> kept;
    for (auto& screen : Screen::screens())
        kept.push_back({screen, Screen::frame(screen)});
    return kept;
}

void ScreenConfigurationObserver::start()
{
    if (m_isStarted)
        return;
    m_synchronized->screens.set(currentScreens());
    std::weak_ptr<ScreenConfigurationObserver> weak = weak_from_this();
    m_harkline->add(std::string(platform::display::screenParametersDidChangeNotification), {}, nullptr,
        std::function<void()>([weak] {
            if (auto strong = weak.lock())
                strong->update();
        }));
    m_isStarted = true;
}

void ScreenConfigurationObserver::update()
{
    auto kept = m_synchronized->screens.get();
    auto current = currentScreens();
    bool changed = kept.size() != current.size();
    for (std::size_t index = 0; !changed && index < current.size(); ++index) {
        auto id = Screen::id(current[index].screen);
        auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return Screen::id(k.screen) == id; });
        changed = found == kept.end() || !(found->frame == current[index].frame);
    }
    if (changed)
        platform::foundation::NotificationCenter::defaultCenter().post(
            std::string(didChangeVisibleScreenParametersNotification));
    m_synchronized->screens.set(std::move(current));
}

}
