#include "Platform/UI/Button.hpp"

#include "Platform/UI/Image.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace platform::ui {

QRectF ButtonCell::contentsRect(const QRectF& bounds) const
{
    if (!m_controlView)
        return bounds;
    QStyleOptionButton option;
    option.initFrom(m_controlView);
    option.rect = bounds.toAlignedRect();
    return m_controlView->style()->subElementRect(QStyle::SE_PushButtonContents, &option, m_controlView);
}

QRectF ButtonCell::imageRect(const QRectF& bounds) const
{
    auto contents = contentsRect(bounds);
    QSizeF size = m_controlView ? m_controlView->imageSize() : QSizeF();
    return { contents.left(), contents.center().y() - size.height() / 2, size.width(), size.height() };
}

QRectF ButtonCell::titleRect(const QRectF& bounds) const
{
    auto contents = contentsRect(bounds);
    // The platform's own image rect, never a subclass's.
    double left = ButtonCell::imageRect(bounds).right();
    return { left, contents.top(), std::max(0.0, contents.right() - left), contents.height() };
}

QSizeF ButtonCell::attributedTitleSize() const
{
    if (!m_controlView || m_controlView->title().isEmpty())
        return {};
    QFontMetricsF metrics(m_controlView->font());
    return { metrics.horizontalAdvance(m_controlView->title()), metrics.height() };
}

void ButtonCell::drawBezel(QPainter& painter, const QRectF&, Button& view) const
{
    QStyleOptionButton option;
    view.initStyleOption(&option);
    view.style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, &view);
}

void ButtonCell::drawInterior(QPainter& painter, const QRectF& frame, Button& view) const
{
    auto image = imageRect(frame);
    if (!view.icon().isNull() && !image.isEmpty()) {
        auto mode = view.isEnabled() ? QIcon::Normal : QIcon::Disabled;
        view.shownImage().paint(&painter, image.toAlignedRect(), Qt::AlignCenter, mode, view.isChecked() ? QIcon::On : QIcon::Off);
    }
    painter.setPen(view.palette().color(view.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(titleRect(frame), (view.alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, view.text());
}

Button::Button(QWidget* parent)
    : QPushButton(parent)
    , Control(this)
    , m_cell(std::make_unique<ButtonCell>())
{
    m_cell->m_controlView = this;
    sendsActionOnUserChange(*this, this);
}

Button::~Button() = default;

void Button::setTitle(const QString& title)
{
    setText(title);
    updateGeometry();
    update();
}

void Button::setImage(const QIcon& image, QSize size)
{
    setIcon(image);
    if (!size.isEmpty())
        setIconSize(size);
    updateGeometry();
    update();
}

void Button::setImage(const Image& image)
{
    setImage(image.icon(), image.size().toSize());
}

void Button::setAlternateImage(const QIcon& image)
{
    m_alternateImage = image;
    update();
}

void Button::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    updateGeometry();
    update();
}

void Button::setBordered(bool bordered)
{
    m_bordered = bordered;
    setFlat(!bordered);
    update();
}

void Button::setBezelStyle(BezelStyle style)
{
    m_bezelStyle = style;
    update();
}

void Button::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void Button::setButtonType(ButtonType type)
{
    m_type = type;
    setCheckable(type != ButtonType::push);
    update();
}

void Button::setObjectValue(std::any value)
{
    if (auto* number = std::any_cast<int>(&value))
        setState(*number != 0 ? ControlState::on : ControlState::off);
    else if (auto* number = std::any_cast<double>(&value))
        setDoubleValue(*number);
    else
        setState(ControlState::off);
}

void Button::setCell(std::unique_ptr<ButtonCell> cell)
{
    if (!cell)
        return;
    m_cell = std::move(cell);
    m_cell->m_controlView = this;
    update();
}

QSize Button::sizeHint() const
{
    if (m_type == ButtonType::switchButton || m_type == ButtonType::radio) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        option.icon = icon();
        option.iconSize = iconSize();
        auto element = m_type == ButtonType::radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox;
        QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
        int indicator = style()->pixelMetric(m_type == ButtonType::radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &option, this);
        return style()->sizeFromContents(element, &option, QSize(indicator + 4 + text.width(), std::max(indicator, text.height())), this);
    }
    return QPushButton::sizeHint();
}

void Button::paintEvent(QPaintEvent* event)
{
    if (m_type == ButtonType::switchButton || m_type == ButtonType::radio) {
        QPainter painter(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        option.icon = icon();
        option.iconSize = iconSize();
        option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
        if (isDown())
            option.state |= QStyle::State_Sunken;
        style()->drawControl(m_type == ButtonType::radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &option, &painter, this);
        return;
    }
    if (m_imagePosition != ImagePosition::imageLeft) {
        if (m_imagePosition != ImagePosition::imageOnly && m_alternateImage.isNull()) {
            QPushButton::paintEvent(event);
            return;
        }
        // What QPushButton draws, with the shown image and, for image-only, no title
        // unless there is no image to show (a countdown's digits in place of an icon).
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.icon = shownImage();
        if (m_imagePosition == ImagePosition::imageOnly && !option.icon.isNull())
            option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    // Image left of the title: the cell draws the bezel and the interior.
    QPainter painter(this);
    QRectF bounds = rect();
    if (isBordered())
        m_cell->drawBezel(painter, bounds, *this);
    m_cell->drawInterior(painter, bounds, *this);
}

}
