#include "Tavro/UI/View/Preference/View.Preference.Pane.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"
#include "Tavro/UI/View/View.Help.hpp"

#include <QEvent>
#include <QPointer>

#include <vector>

namespace tavro::detail {

void loadHelpDestination(const platform::ui::StoryboardSegue& segue)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto help = std::dynamic_pointer_cast<HelpViewController>(segue.destination); help && !help->isViewLoaded())
        help->view();
}

namespace {

// Clears the focus once more after the window's next activation: activating a window
// gives the focus to its first focusable control when it has none, which a pane that
// appeared just before would get back.
class ActivationFocusClearer final : public QObject {
public:
    static constexpr const char* name = "tavro.activationFocusClearer";

    explicit ActivationFocusClearer(platform::ui::Window* window) : QObject(window)
    {
        setObjectName(name);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::WindowActivate) {
            // The focus is given after the activation event: cleared on the next turn.
            QPointer<platform::ui::Window> window = static_cast<platform::ui::Window*>(parent());
            QMetaObject::invokeMethod(window, [window] {
                if (window)
                    window->makeFirstResponder(nullptr);
            }, Qt::QueuedConnection);
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }
};

}

void clearFirstResponder(platform::ui::ViewController& controller)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* window = controller.hostWindow();
    if (!window)
        return;
    window->makeFirstResponder(nullptr);
    if (!window->isActiveWindow() && !window->findChild<QObject*>(ActivationFocusClearer::name, Qt::FindDirectChildrenOnly))
        new ActivationFocusClearer(window);
}

}

namespace tavro {

platform::ui::SegueDefinition paneHelpSegue()
{
    return { QStringLiteral("help"), QStringLiteral("HelpViewController"), platform::ui::SegueKind::popover, platform::ui::RectEdge::minY,
        platform::ui::PopoverBehavior::transient };
}

void preparePaneHelp(const platform::ui::StoryboardSegue& segue, std::initializer_list<Markdown::Case> texts)
{
    auto help = std::dynamic_pointer_cast<HelpViewController>(segue.destination);
    if (!help)
        return;
    std::vector<std::shared_ptr<const MarkdownText>> markdowns;
    for (auto text : texts)
        markdowns.push_back(std::make_shared<const Markdown>(text));
    help->setRepresentedObject(std::make_shared<const MarkdownSet>(std::move(markdowns)));
}

}
