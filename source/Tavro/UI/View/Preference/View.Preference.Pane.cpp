#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"
#include "Tavro/UI/View/View.Help.hpp"

namespace tavro::detail {

void loadHelpDestination(const platform::ui::StoryboardSegue& segue)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto help = std::dynamic_pointer_cast<HelpViewController>(segue.destination); help && !help->isViewLoaded())
        help->view();
}

void clearFirstResponder(platform::ui::ViewController& controller)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto* window = controller.hostWindow())
        window->makeFirstResponder(nullptr);
}

}
