#include "Tavro/UI/View/Library/View.Library.hpp"
#include "Tavro/UI/View/Library/View.Library.Announcement.hpp"

#include "Tavro/UI/View/Library/View.Library.Import.hpp"
#include "Tavro/UI/View/Library/View.Library.Panel.hpp"
#include "Tavro/UI/View/Library/View.Library.SideBar.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/Fatal.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// The height a container asks for: its fixed height, else its size hint within its
// limits.
int preferredHeight(const QWidget& view)
{
    return std::clamp(view.sizeHint().height(), view.minimumHeight(), view.maximumHeight());
}

}

LibraryView::LibraryView(QWidget* parent)
    : View(parent)
{
}

void LibraryView::setHeaderContainerView(QWidget* view)
{
    watchContainer(m_headerContainerView, view);
    m_headerContainerView = view;
    layoutSubviews();
}

void LibraryView::setFooterContainerView(QWidget* view)
{
    watchContainer(m_footerContainerView, view);
    m_footerContainerView = view;
    layoutSubviews();
}

void LibraryView::watchContainer(QWidget* previous, QWidget* next)
{
    if (previous)
        previous->removeEventFilter(this);
    if (next)
        next->installEventFilter(this);
}

bool LibraryView::eventFilter(QObject* watched, QEvent* event)
{
    // A container whose contents changed size (a panel sliding open) asks for room.
    if (event->type() == QEvent::LayoutRequest && (watched == m_headerContainerView || watched == m_footerContainerView))
        layoutSubviews();
    return View::eventFilter(watched, event);
}

void LibraryView::setScrollView(platform::ui::TableView* view)
{
    QWidget* previous = m_scrollView.data();
    m_scrollView = view;
    slotChanged(previous, view);
}

void LibraryView::setInstructionView(QWidget* view)
{
    QWidget* previous = m_instructionView.data();
    m_instructionView = view;
    slotChanged(previous, view);
}

void LibraryView::slotChanged(QWidget* previous, QWidget* next)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // A view moved elsewhere in the meantime belongs there now.
    if (previous && previous != next && previous->parentWidget() == this) {
        previous->hide();
        previous->setParent(nullptr);
    }
    if (next) {
        if (!m_headerContainerView || !m_footerContainerView)
            sturdel::fatal("The library view's header and footer containers are not connected.");
        next->setParent(this);
        next->stackUnder(m_headerContainerView);
        // Under both containers, whichever of them lies lower.
        auto order = children();
        if (order.indexOf(m_footerContainerView.data()) < order.indexOf(next))
            next->stackUnder(m_footerContainerView);
        next->show();
    }
    layoutSubviews();
}

std::pair<QMargins, QPoint> LibraryView::insets(QRect header, QRect footer, int width, QMargins old, QPoint origin)
{
    QMargins made(-header.x(), header.height() + 1, footer.x() + footer.width() - width, footer.height());
    QPoint moved = origin + QPoint(old.left() - made.left(), old.top() - made.top());
    return { made, moved };
}

std::optional<LibraryView::Margins> LibraryView::margins(QRect window, QRect content)
{
    // A content view not yet laid out inside its window (larger, or outside it) tells
    // nothing about the margins: they stay as they are rather than going negative.
    if (window.size() == content.size() || !QRect(QPoint(0, 0), window.size()).contains(content))
        return std::nullopt;
    Margins made;
    made.left = content.x();
    made.right = window.width() - content.width() - content.x();
    made.top = content.y();
    made.bottom = window.height() - content.height() - content.y();
    return made;
}

void LibraryView::updateConstraints()
{
    auto* window = qobject_cast<platform::ui::Window*>(this->window());
    if (!window || !window->contentView())
        return;
    // Both as client rectangles: the window manager's frame lies outside of them.
    auto* content = window->contentView();
    QRect contentFrame(content->mapTo(window, QPoint(0, 0)), content->size());
    if (auto made = margins(window->rect(), contentFrame))
        m_margins = *made;
}

void LibraryView::layoutSubviews()
{
    if (m_laying)
        return;
    m_laying = true;
    updateConstraints();
    int innerWidth = std::max(0, width() - m_margins.left - m_margins.right);
    QRect header;
    QRect footer;
    if (m_headerContainerView) {
        header = QRect(m_margins.left, m_margins.top, innerWidth, preferredHeight(*m_headerContainerView));
        m_headerContainerView->setGeometry(header);
    }
    if (m_footerContainerView) {
        int footerHeight = preferredHeight(*m_footerContainerView);
        footer = QRect(m_margins.left, height() - m_margins.bottom - footerHeight, innerWidth, footerHeight);
        m_footerContainerView->setGeometry(footer);
    }
    if (m_headerContainerView && m_footerContainerView) {
        // The rows scroll on beneath the header and the footer; the instruction does not
        // scroll, so it keeps to the space between them, below a panel the header opens.
        if (m_scrollView && m_scrollView->parentWidget() == this)
            m_scrollView->setGeometry(QRect(header.topLeft(), footer.bottomRight()));
        if (m_instructionView && m_instructionView->parentWidget() == this)
            m_instructionView->setGeometry(QRect(header.bottomLeft() + QPoint(0, 1), footer.topRight() - QPoint(0, 1)));
    }
    // The strips hang below the header and above the footer, across the content.
    for (auto* strip : findChildren<LibrarySideBarShadowView*>(Qt::FindDirectChildrenOnly)) {
        int stripHeight = preferredHeight(*strip);
        if (qobject_cast<LibraryHeaderShadowView*>(strip) && m_headerContainerView)
            strip->setGeometry(header.x(), header.y() + header.height(), header.width(), stripHeight);
        else if (qobject_cast<LibraryFooterShadowView*>(strip) && m_footerContainerView)
            strip->setGeometry(footer.x(), footer.y() - stripHeight, footer.width(), stripHeight);
        strip->raise();
    }
    m_laying = false;
    updateScrollViewInsets();
}

void LibraryView::layoutSubtreeIfNeeded()
{
    layoutSubviews();
}

void LibraryView::updateScrollViewInsets()
{
    if (!m_scrollView || !m_headerContainerView || !m_footerContainerView)
        return;
    auto [made, origin] = insets(m_headerContainerView->geometry(), m_footerContainerView->geometry(), width(),
        m_scrollView->contentInsets(), m_scrollView->clipOrigin());
    if (made != m_scrollView->contentInsets())
        m_scrollView->setContentInsets(made.top(), made.left(), made.bottom(), made.right());
    m_scrollView->scroll(origin, false);
}

void LibraryView::updateAppearance()
{
    using platform::ui::Appearance;
    auto name = Appearance::aqua();
    if (auto* window = this->window(); window && window != this && platform::ui::effectiveAppearance(window).isDark())
        name = Appearance::darkAqua();
    if (platform::ui::appearance(this) != name)
        platform::ui::setAppearance(this, name);
    update();
}

void LibraryView::viewDidMoveToWindow()
{
    QObject::disconnect(m_harkline);
    auto* window = this->window();
    m_window = window != this ? window : nullptr;
    if (m_window) {
        m_harkline = connect(platform::ui::appearanceNotifier(m_window), &platform::ui::AppearanceNotifier::appearanceChanged,
            this, [this] { updateAppearance(); });
    }
    updateAppearance();
}

bool LibraryView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        if (window() != m_window.data() || (!m_window && window() != this))
            viewDidMoveToWindow();
        break;
    case QEvent::LayoutRequest:
        layoutSubviews();
        break;
    default:
        break;
    }
    return View::event(event);
}

void LibraryView::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    layoutSubviews();
}

void LibraryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto background = platform::ui::systemColor(platform::ui::SystemColor::controlBackground, platform::ui::effectiveAppearance(this));
    background.setAlphaF(0.5);
    painter.fillRect(rect(), background);
}

QColor FlatButtonCell::bodyColor(bool hovered, bool pressed)
{
    auto color = QColor::fromRgbF(1, 0.4f, 0);
    auto darker = [](QColor base, double change) {
        return QColor::fromHsvF(base.hsvHueF(), base.hsvSaturationF(), std::clamp(base.valueF() + float(change), 0.f, 1.f), base.alphaF());
    };
    if (hovered)
        color = darker(color, -0.05);
    if (pressed)
        color = darker(color, -0.075);
    return color;
}

QColor FlatButtonCell::titleColor(bool hovered, bool pressed)
{
    double alpha = 0.75;
    if (hovered)
        alpha += 0.2;
    if (pressed)
        alpha += 0.25;
    QColor color(Qt::white);
    color.setAlphaF(float(std::min(alpha, 1.0)));
    return color;
}

bool FlatButtonCell::isPressed() const
{
    return controlView() && controlView()->isDown();
}

void FlatButtonCell::drawInterior(QPainter& painter, const QRectF& frame)
{
    drawBezel(painter, frame);
    if (auto* button = controlView(); button && !button->shownImage().isNull()) {
        auto imageFrame = imageRect(frame);
        button->shownImage().paint(&painter, imageFrame.toAlignedRect());
    }
    if (auto* button = controlView())
        drawTitle(painter, button->title(), titleRect(frame));
}

void FlatButtonCell::drawBezel(QPainter& painter, const QRectF& frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bodyColor(m_isHovered, isPressed()));
    double radius = frame.height() / 2;
    painter.drawRoundedRect(frame, radius, radius);
    painter.restore();
}

QRectF FlatButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame)
{
    painter.save();
    painter.setPen(titleColor(m_isHovered, isPressed()));
    if (auto* button = controlView())
        painter.setFont(button->font());
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
    return frame;
}

FlatButton::FlatButton(QWidget* parent)
    : Button(parent)
{
    setCell(std::make_unique<FlatButtonCell>());
    setFlat(true);
    setButtonType(platform::ui::ButtonType::push);
    updateGeometry();
}

FlatButtonCell& FlatButton::flatCell() const
{
    return static_cast<FlatButtonCell&>(cell());
}

QSize FlatButton::intrinsicSize(QSizeF titleSize)
{
    return QSize(int(std::ceil(titleSize.width() + 20)), int(std::ceil(titleSize.height() + 2)));
}

QSize FlatButton::sizeHint() const
{
    return intrinsicSize(cell().attributedTitleSize());
}

void FlatButton::updateTrackingAreas()
{
    // One area, made once over the bounds of that moment.
    if (!platform::ui::trackingAreas(this).empty())
        return;
    namespace option = platform::ui::trackingOptions;
    platform::ui::addTrackingArea(this, platform::ui::TrackingArea::make(rect(), option::activeAlways | option::mouseEnteredAndExited, this));
}

void FlatButton::mouseEntered(const platform::ui::TrackingEvent&)
{
    update();
    flatCell().mouseEntered();
}

void FlatButton::mouseExited(const platform::ui::TrackingEvent&)
{
    update();
    flatCell().mouseExited();
}

void FlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    flatCell().drawInterior(painter, QRectF(rect()));
}

void FlatButton::resizeEvent(QResizeEvent* event)
{
    Button::resizeEvent(event);
    updateTrackingAreas();
}

LibraryViewParts makeLibraryView(QWidget* parent)
{
    LibraryViewParts parts;
    parts.view = new LibraryView(parent);
    auto* header = new QWidget(parts.view);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    auto* sideBar = new LibrarySideBarView;
    sideBar->setFixedHeight(40);
    parts.headerView = sideBar;
    parts.importPanelView = new LibraryImportPanelView;
    parts.announcementPanelView = new LibraryAnnouncementPanelView;
    headerLayout->addWidget(sideBar);
    headerLayout->addWidget(parts.announcementPanelView);
    headerLayout->addWidget(parts.importPanelView);
    auto* footer = new QWidget(parts.view);
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    auto* bottomBar = new QWidget;
    bottomBar->setFixedHeight(30);
    footerLayout->addWidget(bottomBar);
    parts.footerView = bottomBar;
    new LibraryHeaderShadowView(parts.view);
    new LibraryFooterShadowView(parts.view);
    parts.view->setHeaderContainerView(header);
    parts.view->setFooterContainerView(footer);
    parts.view->setHeaderView(parts.headerView);
    parts.view->setFooterView(parts.footerView);
    return parts;
}

void addLibraryScenes(platform::ui::Storyboard& storyboard)
{
    addLibraryImportScenes(storyboard);
    addLibraryAnnouncementScenes(storyboard);
}

}
