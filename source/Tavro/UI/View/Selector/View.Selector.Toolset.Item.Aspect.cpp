#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Aspect.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Application/Preferences.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"

#include <QEvent>

namespace tavro {

ScreenSelectorToolsetAspectButtonCell::ScreenSelectorToolsetAspectButtonCell()
{
    setIconLabelGap(3);
}

QRectF ScreenSelectorToolsetAspectButtonCell::imageRect(const QRectF& bounds) const
{
    return imageTitleRect(bounds).image.translated(0, -1);
}

ScreenSelectorToolsetAspectItem::ScreenSelectorToolsetAspectItem(QWidget* parent)
    : ScreenSelectorToolsetItemView(parent)
{
    Responder::addAction(QStringLiteral("handleButtonAction:"), [this](QObject* sender) { handleButtonAction(sender); });
}

ScreenSelectorToolsetAspectItem::~ScreenSelectorToolsetAspectItem()
{
    for (auto const& watched : m_watched) {
        if (watched)
            watched->removeEventFilter(this);
    }
}

void ScreenSelectorToolsetAspectItem::initialize()
{
    auto* button = makeInnerButton(*this, platform::ui::ImagePosition::imageLeft);
    button->setCell(std::make_unique<ScreenSelectorToolsetAspectButtonCell>());
    m_window = window();
    windowMayHaveChanged();
    setButton(button);
}

void ScreenSelectorToolsetAspectItem::setButton(platform::ui::Button* button)
{
    if (m_button == button)
        return;
    m_button = button;
    update();
}

void ScreenSelectorToolsetAspectItem::setAspect(Aspect aspect)
{
    if (m_aspect == aspect)
        return;
    m_aspect = aspect;
    update();
}

void ScreenSelectorToolsetAspectItem::update()
{
    if (!m_button)
        return;
    ++m_updates;
    bool const fixed = m_aspect == vistrel::ScreenSelectionAspect::fixed;
    m_button->setTitle(fixed ? QStringLiteral("Fixed") : QStringLiteral("Open"));
    auto image = construct(fixed ? Image::Icon::Selection::lockClosed : Image::Icon::Selection::lockOpen);
    // A template takes the label colour of the appearance it shows in.
    if (image.isTemplate())
        image = image.tinted(platform::ui::systemColor(platform::ui::SystemColor::label, platform::ui::effectiveAppearance(this)));
    m_button->setImage(image);
}

void ScreenSelectorToolsetAspectItem::toggle()
{
    setAspect(m_aspect ? Aspect() : Aspect(vistrel::ScreenSelectionAspect::fixed));
    Preferences::selector().aspect->set(m_aspect);
}

void ScreenSelectorToolsetAspectItem::handleButtonAction(QObject* /*sender*/)
{
    toggle();
    auto* target = this->target();
    if (target && !action().isEmpty())
        target->tryToPerform(action(), this);
}

void ScreenSelectorToolsetAspectItem::readStoredAspect()
{
    setAspect(Preferences::selector().aspect->get());
}

void ScreenSelectorToolsetAspectItem::windowMayHaveChanged()
{
    for (auto const& watched : m_watched) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    for (auto* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.emplace_back(ancestor);
    }
    if (m_window != window()) {
        m_window = window();
        readStoredAspect();
    }
}

bool ScreenSelectorToolsetAspectItem::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && m_button)
        windowMayHaveChanged();
    else if (event->type() == QEvent::Show)
        readStoredAspect();
    else if (event->type() == QEvent::PaletteChange)
        update();
    return ScreenSelectorToolsetItemView::event(event);
}

bool ScreenSelectorToolsetAspectItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        windowMayHaveChanged();
    return ScreenSelectorToolsetItemView::eventFilter(watched, event);
}

}
