#include "Vistrel/Interaction/Interaction.Manager.View.hpp"

#include "Motari/Motari.hpp"
#include "Platform/Foundation/SystemLog.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

QRect toQt(const petrin::Rect& r, double viewHeight)
{
    return QRect(int(std::lround(r.origin.x)), int(std::lround(viewHeight - r.origin.y - r.size.height)),
        int(std::lround(r.size.width)), int(std::lround(r.size.height)));
}

}

KeyboardView::KeyboardView(InteractionView* view, std::shared_ptr<InteractionTimers> timers)
    : QWidget(view)
    , m_view(view)
    , m_timers(std::move(timers))
{
    QWidget::setVisible(false);
}

KeyboardView::~KeyboardView()
{
    *m_alive = false;
    if (m_timer)
        m_timer->invalidate();
}

QFont KeyboardView::font()
{
    QFont font = QApplication::font();
    font.setPixelSize(int(fontSize));
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

petrin::Size KeyboardView::intrinsicSize() const
{
    QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(QString::fromStdString(m_string));
    return {std::ceil(width) + 2 * horizontalInset, std::ceil(metrics.height()) + 2 * verticalInset};
}

std::shared_ptr<const QImage> KeyboardView::textImage(double scale)
{
    if (m_textImage && m_textImageString == m_string && m_textImageScale == scale)
        return m_textImage;
    auto size = intrinsicSize();
    auto image = std::make_shared<QImage>(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)),
        QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    {
        QPainter painter(image.get());
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        painter.setFont(font());
        painter.setPen(Qt::white);
        QFontMetricsF metrics(font());
        painter.drawText(QPointF(horizontalInset, verticalInset + metrics.ascent()), QString::fromStdString(m_string));
    }
    m_textImage = std::move(image);
    m_textImageString = m_string;
    m_textImageScale = scale;
    return m_textImage;
}

void KeyboardView::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
}

void KeyboardView::setSticky(bool sticky)
{
    if (m_isSticky == sticky)
        return;
    m_isSticky = sticky;
    updateTimer();
}

void KeyboardView::setString(const std::string& text)
{
    if (text == m_string)
        return;
    if (!m_isEnabled) {
        // Never the text itself: keystrokes stay out of every log.
        platform::foundation::systemLog("Attempting to modify disabled `KeyboardView`");
        return;
    }
    m_string = text;
    updateTimer();
    if (m_inView)
        m_view->invalidate(this);
}

void KeyboardView::updateTimer()
{
    if (!m_isEnabled && m_timer)
        return;
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (m_isSticky)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_timer = m_timers->schedule(closeDelay, [this, alive] {
        if (alive.expired())
            return;
        m_isEnabled = false;
        m_timer = m_timers->schedule(removeDelay, [this, alive] {
            if (alive.expired())
                return;
            if (m_inView)
                m_view->textViewDidTimeout(this);
        });
    });
}

InteractionView::InteractionView(petrin::Size areaSize, std::shared_ptr<InteractionTimers> timers)
    : m_areaSize(areaSize)
    , m_timers(std::move(timers))
{
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(int(std::lround(areaSize.width + margin)), int(std::lround(areaSize.height + margin)));
}

InteractionView::~InteractionView()
{
    // The markers go first, so that a stopping animation starts no other; then
    // every member of a running group is cancelled (cancelling a group leaves its
    // members running), which lets each release itself.
    for (auto* marker : mouseViews())
        delete marker;
    for (auto& animation : markerAnimations()) {
        if (auto* group = dynamic_cast<motari::AnimationGroup*>(animation.get())) {
            auto members = group->animations();
            for (auto& member : members)
                member->cancel();
        }
        animation->cancel();
    }
}

std::vector<std::shared_ptr<motari::Animation>> InteractionView::markerAnimations() const
{
    std::vector<std::shared_ptr<motari::Animation>> alive;
    for (auto& weak : m_markerAnimations) {
        if (auto animation = weak.lock())
            alive.push_back(std::move(animation));
    }
    return alive;
}

petrin::Rect InteractionView::bounds() const
{
    return {{0, 0}, {m_areaSize.width + margin, m_areaSize.height + margin}};
}

std::vector<MouseView*> InteractionView::mouseViews() const
{
    std::vector<MouseView*> markers;
    for (auto* child : children()) {
        if (auto* marker = dynamic_cast<MouseView*>(child))
            markers.push_back(marker);
    }
    return markers;
}

petrin::Rect InteractionView::frameOf(const QWidget& child) const
{
    auto frame = motari::frame(child);
    return {{frame.origin.x, bounds().size.height - frame.origin.y - frame.size.height}, frame.size};
}

void InteractionView::invalidate(KeyboardView* view)
{
    if (view)
        m_needsLayout = true;
    m_needsRedraw = true;
}

bool InteractionView::redrawIfNeeded()
{
    bool due = m_needsRedraw;
    m_needsRedraw = false;
    return due;
}

void InteractionView::layoutSubtreeIfNeeded()
{
    if (!m_needsLayout)
        return;
    m_needsLayout = false;
    // Newest at the bottom, centred on the captured area (not on the larger view).
    double bottom = newestLabelBottom;
    double viewHeight = bounds().size.height;
    for (auto it = m_keyboardViews.rbegin(); it != m_keyboardViews.rend(); ++it) {
        auto* label = *it;
        auto size = label->intrinsicSize();
        petrin::Rect frame {{(m_areaSize.width - size.width) / 2, bottom}, size};
        label->setFrame(frame);
        label->setGeometry(toQt(frame, viewHeight));
        bottom = frame.origin.y + frame.size.height + labelSpacing;
    }
}

void InteractionView::addMouseInteraction(const MouseInteraction& interaction)
{
    auto reach = bounds();
    auto p = interaction.point;
    if (p.x < reach.minX() - markerReach || p.x > reach.maxX() + markerReach || p.y < reach.minY() - markerReach
        || p.y > reach.maxY() + markerReach)
        return;
    auto* marker = new MouseView(this);
    auto centre = petrin::round(p);
    // Qt's geometry runs y down from the view's top.
    double viewHeight = bounds().size.height;
    QRect frame(int(centre.x - MouseView::side / 2), int(viewHeight - centre.y - MouseView::side / 2),
        int(MouseView::side), int(MouseView::side));
    marker->setGeometry(frame);
    addMouseSubview(marker);
}

void InteractionView::addMouseSubview(MouseView* marker)
{
    m_needsRedraw = true;
    marker->setAttribute(Qt::WA_DontShowOnScreen);
    auto frame = motari::frame(*marker);
    petrin::Point origin = frame.origin;
    petrin::Point centre {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    petrin::Size full = frame.size;
    QPointer<MouseView> weak(marker);
    QPointer<InteractionView> weakView(this);
    auto appear = motari::motari(marker).group();
    keepTrackOf(appear);
    appear->duration(MouseView::appearDuration)
        .synchronize(motari::AnimationGroup::Forced {})
        .easing(motari::TimingFunction::easeOut())
        .resize(petrin::Size {0, 0}, full)
        .move(centre, origin)
        .didStop([weak, weakView, centre] {
            if (!weak)
                return;
            auto disappear = motari::motari(weak.data()).group();
            if (weakView)
                weakView->keepTrackOf(disappear);
            disappear->duration(MouseView::disappearDuration)
                .synchronize(motari::AnimationGroup::Forced {})
                .easing(motari::TimingFunction::easeIn())
                .resize(std::nullopt, petrin::Size {0, 0})
                .move(std::nullopt, centre)
                .didStop([weak, weakView] {
                    if (weakView)
                        weakView->m_needsRedraw = true;
                    if (weak)
                        weak->deleteLater();
                })
                .start();
        })
        .start();
}

void InteractionView::keepTrackOf(std::shared_ptr<motari::Animation> animation)
{
    std::erase_if(m_markerAnimations, [](const auto& weak) { return weak.expired(); });
    m_markerAnimations.push_back(std::move(animation));
}

void InteractionView::addKeyboardInteraction(const KeyboardInteraction& interaction)
{
    using Kind = KeyboardInteraction::Kind;
    bool n = false, r = false, s = false, c = false;
    bool afterModifier = m_keyboardInteraction && m_keyboardInteraction->kind == Kind::modifier;
    switch (interaction.kind) {
    case Kind::modifier:
        s = true;
        if (afterModifier)
            r = true;
        else
            n = true;
        break;
    case Kind::hotkey:
        if (afterModifier) {
            r = true;
            c = true;
        } else {
            n = true;
        }
        break;
    case Kind::universal:
        n = true;
        c = true;
        break;
    case Kind::localized:
        break;
    }
    m_keyboardInteraction = interaction;

    KeyboardView* last = m_keyboardViews.empty() ? nullptr : m_keyboardViews.back();
    KeyboardView* label = (n || !last || !last->isEnabled()) ? new KeyboardView(this, m_timers) : last;
    if (n && last)
        last->setSticky(false);
    label->setString(r ? interaction.name : label->string() + interaction.name);
    label->setSticky(s);
    if (c)
        label->setEnabled(false);
    if (!label->isInView() && !label->string().empty())
        addKeyboardSubview(label);
    else if (label->string().empty() && label->isInView())
        removeKeyboardSubview(label);
    else if (!label->isInView())
        delete label;
}

void InteractionView::addKeyboardSubview(KeyboardView* view)
{
    m_keyboardViews.push_back(view);
    view->setInView(true);
    invalidate(view);
}

void InteractionView::removeKeyboardSubview(KeyboardView* view)
{
    std::erase(m_keyboardViews, view);
    view->setInView(false);
    // The chain is laid out anew from the remaining labels.
    m_needsLayout = true;
    invalidate(nullptr);
    view->deleteLater();
}

void InteractionView::textViewDidTimeout(KeyboardView* view)
{
    removeKeyboardSubview(view);
}

}
