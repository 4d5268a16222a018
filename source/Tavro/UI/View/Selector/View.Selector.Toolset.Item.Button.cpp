#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Button.hpp"

#include "Platform/UI/Appearance.hpp"

#include <QEvent>

namespace tavro {

ScreenSelectorToolsetButtonItem::ScreenSelectorToolsetButtonItem(QWidget* parent)
    : ScreenSelectorToolsetItemView(parent)
{
    Responder::addAction(QStringLiteral("handleButtonAction:"), [this](QObject* sender) { handleButtonAction(sender); });
}

void ScreenSelectorToolsetButtonItem::initialize()
{
    m_button = makeInnerButton(*this, platform::ui::ImagePosition::imageOnly);
}

std::optional<QString> ScreenSelectorToolsetButtonItem::title() const
{
    if (!m_button || m_button->title().isEmpty())
        return std::nullopt;
    return m_button->title();
}

void ScreenSelectorToolsetButtonItem::setTitle(const std::optional<QString>& title)
{
    if (m_button)
        m_button->setTitle(title.value_or(QString()));
}

void ScreenSelectorToolsetButtonItem::setImage(OptionalImage image)
{
    m_image = std::move(image);
    showImage();
}

void ScreenSelectorToolsetButtonItem::showImage()
{
    if (!m_button)
        return;
    if (!m_image)
        m_button->setImage(QIcon(), QSize());
    else if (m_image->isTemplate())
        // A template takes the label colour of the appearance it shows in.
        m_button->setImage(m_image->tinted(platform::ui::systemColor(platform::ui::SystemColor::label,
            platform::ui::effectiveAppearance(this))));
    else
        m_button->setImage(*m_image);
}

bool ScreenSelectorToolsetButtonItem::event(QEvent* event)
{
    bool const handled = ScreenSelectorToolsetItemView::event(event);
    if (event->type() == QEvent::PaletteChange && m_image && m_image->isTemplate())
        showImage();
    return handled;
}

QVariant ScreenSelectorToolsetButtonItem::imageVariant() const
{
    auto current = image();
    return current ? QVariant::fromValue(current) : QVariant();
}

void ScreenSelectorToolsetButtonItem::setImageVariant(const QVariant& image)
{
    if (image.canConvert<OptionalImage>())
        setImage(image.value<OptionalImage>());
    else
        setImage(std::nullopt);
}

bool ScreenSelectorToolsetButtonItem::isEnabled() const
{
    return m_button && m_button->isEnabled();
}

void ScreenSelectorToolsetButtonItem::setEnabled(bool enabled)
{
    if (m_button)
        m_button->setEnabled(enabled);
}

void ScreenSelectorToolsetButtonItem::handleButtonAction(QObject* /*sender*/)
{
    auto* target = this->target();
    if (!target || action().isEmpty())
        return;
    target->tryToPerform(action(), this);
}

QColor ScreenSelectorRecordToolsetButtonItem::tintColor()
{
    return QColor::fromRgbF(1.0f, 58.0f / 255.0f, 48.0f / 255.0f, 1.0f);
}

QColor ScreenSelectorRecordToolsetButtonItem::alternateTintColor()
{
    auto const tint = tintColor();
    constexpr float kept = 0.75f;
    return QColor::fromRgbF(tint.redF() * kept, tint.greenF() * kept, tint.blueF() * kept, 1.0f);
}

const ScreenSelectorRecordToolsetButtonItem::Tinted& ScreenSelectorRecordToolsetButtonItem::tinted(const platform::ui::Image& source)
{
    for (auto const& entry : m_cache) {
        if (entry.source == source)
            return entry;
    }
    // The toolset shows two pictures here (record and stop); a few more cost nothing.
    constexpr std::size_t capacity = 4;
    if (m_cache.size() == capacity)
        m_cache.erase(m_cache.begin());
    ++m_tintings;
    m_cache.push_back({ source, source.tinted(tintColor()), source.tinted(alternateTintColor()) });
    return m_cache.back();
}

void ScreenSelectorRecordToolsetButtonItem::setImage(OptionalImage image)
{
    auto* inner = button();
    if (image && image->isTemplate()) {
        auto const& entry = tinted(*image);
        m_shown = entry.image;
        if (inner) {
            inner->setImage(entry.image);
            inner->setAlternateImage(entry.alternate.icon());
        }
        return;
    }
    m_shown = image;
    if (!inner)
        return;
    if (image)
        inner->setImage(*image);
    else
        inner->setImage(QIcon(), QSize());
    inner->setAlternateImage(QIcon());
}

}
