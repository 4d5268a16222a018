#include "Tavro/UI/Component/Component.PresenterView.hpp"

#include "Petrin/AppKit/View.hpp"
#include "Platform/UI/ViewController.hpp"

#include <QGridLayout>

namespace tavro {

PresenterView::PresenterView(QWidget* parent)
    : QWidget(parent)
{
    // The layout pins a shown view to all four edges.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void PresenterView::setPresent(Controller controller)
{
    auto previous = std::exchange(m_present, std::move(controller));
    if (previous)
        hide(previous);
    if (m_present)
        show(m_present);
}

void PresenterView::hide(const Controller& controller)
{
    if (!controller || !controller->isViewLoaded())
        return;
    auto* view = controller->view();
    if (view->parentWidget() != this)
        return;
    platform::ui::AppearanceHooks::disappear(controller.get(), [this, view] {
        layout()->removeWidget(view);
        petrin::removeSubview(*this, view);
    });
}

void PresenterView::show(const Controller& controller)
{
    if (!controller)
        return;
    auto* view = controller->view();
    auto place = [this, view] {
        petrin::addSubview(*this, view);
        static_cast<QGridLayout*>(layout())->addWidget(view, 0, 0);
        // A view this presenter hid when it presented another one counts as hidden on
        // purpose; presenting it again shows it.
        view->show();
    };
    if (isVisible())
        platform::ui::AppearanceHooks::appear(controller.get(), place);
    else
        place();
}

}
