#include "Tavro/UI/Popover.hpp"

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View/Library/View.Library.Controller.hpp"
#include "Tavro/UI/View/Library/View.Library.Import.hpp"

#include "Bindle/Notifications.hpp"
#include "Bindle/Observe.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewController.hpp"

namespace tavro {

QWidget* popoverWindow(const platform::ui::Popover& popover)
{
    auto content = popover.contentViewController();
    if (!content || !content->isViewLoaded())
        return nullptr;
    return content->view()->window();
}

platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> willShowSignal(const std::shared_ptr<platform::ui::Popover>& popover)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    return bindle::notifications(platform::ui::sharedHandle(popover.get()), "NSPopoverWillShowNotification").toVoid();
}

std::shared_ptr<LibraryPopover> LibraryPopover::make()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    std::shared_ptr<LibraryPopover> popover(new LibraryPopover, [](LibraryPopover* made) { made->deleteLater(); });
    popover->setUp();
    return popover;
}

void LibraryPopover::setUp()
{
    // Construction loads the library's view, so its panels exist from now on.
    m_library = construct<LibraryViewController>();
    setContentViewController(m_library);
    std::weak_ptr<LibraryPopover> weakSelf = std::static_pointer_cast<LibraryPopover>(shared_from_this());
    m_willShow = bindle::observe(willShowSignal(shared_from_this()), bindle::ObservationMode::ui, [weakSelf](const platform::reactive::Unit&) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->contentViewController() != self->m_library)
            self->setContentViewController(self->m_library);
        if (auto* window = popoverWindow(*self)) {
            window->setObjectName(QStringLiteral("library"));
            window->setWindowRole(QStringLiteral("library"));
        }
    });
    // The platform popover drops its content at every close; the library stays its content.
    QObject::connect(this, &Popover::closed, this, [this] {
        if (!contentViewController())
            setContentViewController(m_library);
    });
}

void LibraryPopover::openImportPanel()
{
    auto library = std::dynamic_pointer_cast<LibraryViewController>(contentViewController());
    if (library && library->importPanelViewController)
        library->importPanelViewController->open();
}

}
