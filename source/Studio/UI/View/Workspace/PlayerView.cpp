// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Observe.hpp"
#include "Studio/Output/Player.hpp"

#include "Studio/UI/View/Workspace/PlayerView.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

namespace studio {

namespace {

using SizeProducer = platform::reactive::SignalProducer<std::optional<petrin::Size>, platform::reactive::NoError>;

// What the player presents, its current value first, and the property that follows
// the player for it (it stops following when released).
struct SizeSource {
    SizeProducer producer;
    std::shared_ptr<void> property;
};

SizeSource sizeSource(const std::shared_ptr<platform::media::MediaPlayer>& player)
{
    if (auto studioPlayer = std::dynamic_pointer_cast<Player>(player)) {
        auto property = studioPlayer->reactive().compositionSize();
        auto producer = property->producer().map([](const std::optional<Size>& size) {
            return size ? std::optional<petrin::Size>(size->points()) : std::nullopt;
        });
        return {producer, property};
    }
    if (player) {
        auto property = presentationSize(player);
        auto producer = property->producer().map([](const std::optional<platform::media::AssetSize>& size) {
            return size ? std::optional<petrin::Size>(petrin::Size {size->width, size->height}) : std::nullopt;
        });
        return {producer, property};
    }
    return {SizeProducer::value(std::nullopt), nullptr};
}

// Width and height at most W × H, preferably exactly that, and always of its aspect.
petrin::Constraints sizeConstraints(QWidget* view, const petrin::Size& size)
{
    using petrin::LayoutAttribute;
    using petrin::LayoutConstraint;
    using petrin::LayoutRelation;
    auto widthEqual = LayoutConstraint::make(view, LayoutAttribute::width, LayoutRelation::equal, nullptr,
        LayoutAttribute::notAnAttribute, 1, size.width);
    widthEqual->setPriority(petrin::layoutPriority::defaultLow);
    auto widthAtMost = LayoutConstraint::make(view, LayoutAttribute::width, LayoutRelation::lessThanOrEqual, nullptr,
        LayoutAttribute::notAnAttribute, 1, size.width);
    auto heightEqual = LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::equal, nullptr,
        LayoutAttribute::notAnAttribute, 1, size.height);
    heightEqual->setPriority(petrin::layoutPriority::defaultLow);
    auto heightAtMost = LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::lessThanOrEqual, nullptr,
        LayoutAttribute::notAnAttribute, 1, size.height);
    auto aspect = LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::equal, view,
        LayoutAttribute::width, size.height / size.width, 0);
    return {widthEqual, widthAtMost, heightEqual, heightAtMost, aspect};
}

}

PlayerView::PlayerView(QWidget* parent)
    : SelectorVideoUI(parent)
{
}

PlayerView::~PlayerView()
{
    m_harkline = nullptr;
    m_sizeProperty = nullptr;
}

void PlayerView::setPlayer(std::shared_ptr<platform::media::MediaPlayer> player)
{
    SelectorVideoUI::setPlayer(player);
    auto source = sizeSource(player);
    QPointer<PlayerView> weakView(this);
    auto subscription = bindle::start(source.producer, bindle::ObservationMode::ui,
        [weakView](const std::optional<petrin::Size>& size) {
            if (weakView)
                weakView->updateSize(size);
        });
    // The old subscription ends before the property it listened to goes.
    m_harkline = bindle::autodispose(std::move(subscription));
    m_sizeProperty = std::move(source.property);
}

void PlayerView::updateSize(std::optional<petrin::Size> size)
{
    if (size && !(size->width > 0 && size->height > 0))
        size = std::nullopt;
    const auto previous = std::exchange(m_size, size);
    if (!size) {
        if (!previous)
            return;
        setAspectConstraints(std::nullopt);
    } else {
        if (previous && *previous == *size)
            return;
        setAspectConstraints(sizeConstraints(this, *size));
    }
    invalidateIntrinsicContentSize();
}

void PlayerView::setAspectConstraints(std::optional<petrin::Constraints> constraints)
{
    if (m_aspectConstraints) {
        for (const auto& constraint : *m_aspectConstraints)
            constraint->setActive(false);
    }
    m_aspectConstraints = std::move(constraints);
    if (m_aspectConstraints) {
        for (const auto& constraint : *m_aspectConstraints)
            constraint->setActive(true);
    }
}

QSizeF PlayerView::intrinsicContentSize() const
{
    if (m_size)
        return {m_size->width, m_size->height};
    return QSizeF(QWidget::sizeHint());
}

QSize PlayerView::sizeHint() const
{
    if (m_size)
        return {int(std::ceil(m_size->width)), int(std::ceil(m_size->height))};
    return QWidget::sizeHint();
}

void PlayerView::invalidateIntrinsicContentSize()
{
    updateGeometry();
    // Asked at once, the parent lays its children out with the new size before this returns.
    if (QWidget* parent = parentWidget()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(parent, &request);
    }
}

// Never handled here: ignored, Qt hands the event on to the parent unchanged.
void PlayerView::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void PlayerView::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void PlayerView::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

}
