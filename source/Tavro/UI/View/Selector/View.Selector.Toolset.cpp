#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Display/Compositing.hpp"
#include "Platform/Display/WindowShape.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Font.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Fatal.hpp"
#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.RecordingEnvironment.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Aspect.hpp"
#include "Tavro/UI/View/Selector/View.Selector.Toolset.Item.Stack.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"
#include "Tavro/UI/View/View.Help.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include <QBoxLayout>
#include <QLayout>
#include <QGuiApplication>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavro {

ScreenSelectorToolsetView::ScreenSelectorToolsetView(QWidget* parent)
    : platform::ui::VisualEffectView(parent)
{
    platform::ui::setAppearance(this, platform::ui::Appearance::vibrantDark());
    setMaterial(Material::hudWindow);
    setBlendingMode(BlendingMode::behindWindow);
    setState(State::active);
    updateMask();
}

ScreenSelectorToolsetView::MaskGeometry ScreenSelectorToolsetView::maskGeometry(double radius)
{
    double const r = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    int const cap = static_cast<int>(std::ceil(r));
    int const side = 2 * cap + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, side, side), r, r);
    painter.drawPath(path);
    painter.end();
    return { image, QMargins(cap, cap, cap, cap) };
}

QImage ScreenSelectorToolsetView::stretched(const MaskGeometry& geometry, QSize size)
{
    if (size.isEmpty())
        return {};
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    auto const& source = geometry.image;
    auto const insets = geometry.capInsets;
    // Caps no larger than half the target, so a small view still gets all four corners.
    int const left = std::min(insets.left(), size.width() / 2);
    int const right = std::min(insets.right(), size.width() - left);
    int const top = std::min(insets.top(), size.height() / 2);
    int const bottom = std::min(insets.bottom(), size.height() - top);
    int const sourceMiddleWidth = source.width() - insets.left() - insets.right();
    int const sourceMiddleHeight = source.height() - insets.top() - insets.bottom();
    int const xs[] = { 0, left, size.width() - right, size.width() };
    int const ys[] = { 0, top, size.height() - bottom, size.height() };
    int const sxs[] = { 0, insets.left(), insets.left() + sourceMiddleWidth, source.width() };
    int const sys[] = { 0, insets.top(), insets.top() + sourceMiddleHeight, source.height() };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QRect const target(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            QRect const from(sxs[column], sys[row], sxs[column + 1] - sxs[column], sys[row + 1] - sys[row]);
            if (!target.isEmpty() && !from.isEmpty())
                painter.drawImage(target, source, from);
        }
    }
    return result;
}

void ScreenSelectorToolsetView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    updateMask();
}

void ScreenSelectorToolsetView::resizeEvent(QResizeEvent* event)
{
    VisualEffectView::resizeEvent(event);
    updateMask();
}

void ScreenSelectorToolsetView::updateMask()
{
    ++m_maskBuilds;
    setMaskImage(stretched(maskGeometry(m_cornerRadius), size()));
}

}

// ---- Window, controllers and scenes ----

namespace tavro {

namespace {

using namespace std::chrono_literals;

constexpr auto countdownInterval = 200ms;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The buttons' pictures: white strokes on clear, two pixels a point.
std::optional<platform::ui::Image> drawnIcon(const std::function<void(QPainter&)>& draw)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.end();
    return platform::ui::Image::fromImage(image, 2);
}

std::optional<platform::ui::Image> cancelIcon()
{
    return drawnIcon([](QPainter& painter) {
        painter.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        painter.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    });
}

std::optional<platform::ui::Image> preferenceIcon()
{
    return drawnIcon([](QPainter& painter) {
        for (auto [y, knob] : { std::pair { 4.0, 10.5 }, std::pair { 8.0, 5.5 }, std::pair { 12.0, 8.5 } }) {
            painter.drawLine(QPointF(2.5, y), QPointF(13.5, y));
            painter.setBrush(QColor(255, 255, 255, 220));
            painter.drawEllipse(QPointF(knob, y), 1.5, 1.5);
            painter.setBrush(Qt::NoBrush);
        }
    });
}

std::optional<platform::ui::Image> helpIcon()
{
    return drawnIcon([](QPainter& painter) {
        painter.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    });
}

// Absent when the user removed the hotkey: there is then no key to name.
std::optional<QString> hotkeyWord(const std::shared_ptr<internal::Preference<harkline::KeyboardHotkey>>& preference)
{
    auto hotkey = preference->get();
    if (!hotkey || hotkey->isNone())
        return std::nullopt;
    return QString::fromStdString(hotkey->description());
}

constexpr int instructionMinimumWidth = 220;

platform::ui::TextField* instructionLabel(const QString& format, double size)
{
    auto* label = new platform::ui::TextField;
    label->setPlaceholderText(format);
    label->setReadOnly(true);
    label->setFrame(false);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("background: transparent; color: rgba(255, 255, 255, 217);"));
    label->setFont(platform::ui::Font::labelFont(size));
    return label;
}

QWidget* group(QBoxLayout* layout)
{
    auto* view = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view->setLayout(layout);
    return view;
}

template<class Item>
Item* item(platform::ui::Responder& target, const char* action)
{
    auto* made = Component::make<Item>();
    made->setTarget(&target);
    made->setAction(QString::fromLatin1(action));
    return made;
}

std::shared_ptr<QObject> makeToolsetViewController()
{
    auto controller = platform::ui::ViewController::make<ScreenSelectorToolsetViewController>();
    auto& target = static_cast<platform::ui::Responder&>(*controller);
    auto* root = new ScreenSelectorToolsetView;
    auto* rootLayout = new QHBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSizeConstraint(QLayout::SetFixedSize);
    auto* stack = new platform::ui::StackView;
    stack->setOrientation(platform::ui::StackOrientation::horizontal);
    stack->setSpacing(0);
    rootLayout->addWidget(stack);

    auto* instructionLayout = new QVBoxLayout;
    auto* instruction = group(instructionLayout);
    instructionLayout->setContentsMargins(16, 10, 16, 10);
    instructionLayout->setSpacing(2);
    auto* primary = instructionLabel(QObject::tr("%1 Selection"), platform::ui::Font::systemFontSize() + 2);
    auto* secondary = instructionLabel(QObject::tr("Press %1 to select a %2 instead"), platform::ui::Font::smallSystemFontSize());
    primary->setMinimumWidth(instructionMinimumWidth);
    secondary->setMinimumWidth(instructionMinimumWidth);
    instructionLayout->addWidget(primary);
    instructionLayout->addWidget(secondary);

    auto* windowLayout = new QHBoxLayout;
    auto* windowGroup = group(windowLayout);
    auto* name = item<ScreenSelectorNameToolsetTextFieldItem>(target, "");
    name->setMinimumSize(120, 40);
    windowLayout->addWidget(name);

    auto* areaLayout = new QHBoxLayout;
    auto* area = group(areaLayout);
    auto* origin = item<ScreenSelectorLocationToolsetTextFieldItem>(target, "handleSelectionOriginSizeTextFieldAction:");
    auto* size = item<ScreenSelectorSizeToolsetTextFieldItem>(target, "handleSelectionOriginSizeTextFieldAction:");
    for (auto* field : { static_cast<ScreenSelectorToolsetTextFieldItem*>(origin), static_cast<ScreenSelectorToolsetTextFieldItem*>(size) }) {
        // A click places the caret; the arrow keys step the values.
        field->setSelectable(true);
        field->setMinimumSize(84, 40);
        areaLayout->addWidget(field);
    }

    auto* buttons = new ScreenSelectorToolsetItemStackView;
    buttons->setOrientation(platform::ui::StackOrientation::horizontal);
    buttons->setSpacing(0);
    auto* record = item<ScreenSelectorRecordToolsetButtonItem>(target, "handleStartStopCancelButtonAction:");
    auto* cancel = item<ScreenSelectorToolsetButtonItem>(target, "handleStartStopCancelButtonAction:");
    auto* preference = item<ScreenSelectorToolsetButtonItem>(target, "handlePreferenceButtonAction:");
    auto* help = item<ScreenSelectorToolsetButtonItem>(target, "handleHelpButtonAction:");
    cancel->setImage(cancelIcon());
    preference->setImage(preferenceIcon());
    help->setImage(helpIcon());
    for (auto* button : { static_cast<ScreenSelectorToolsetButtonItem*>(record), cancel, preference, help }) {
        button->setFixedSize(40, 40);
        buttons->addArrangedSubview(button);
    }
    auto* aspect = Component::make<ScreenSelectorToolsetAspectItem>();
    aspect->setFixedHeight(40);
    aspect->setMinimumWidth(72);
    buttons->addArrangedSubview(aspect);

    for (auto* part : { instruction, windowGroup, area, static_cast<QWidget*>(buttons) })
        stack->addArrangedSubview(part);

    controller->stackView.connect(stack);
    controller->instructionView.connect(instruction);
    controller->instructionPrimaryLabel.connect(primary);
    controller->instructionSecondaryLabel.connect(secondary);
    controller->selectionWindowView.connect(windowGroup);
    controller->selectionNameTextField.connect(name);
    controller->selectionAreaView.connect(area);
    controller->selectionOriginTextField.connect(origin);
    controller->selectionSizeTextField.connect(size);
    controller->buttonView.connect(buttons);
    controller->startStopButton.connect(record);
    controller->cancelButton.connect(cancel);
    controller->preferenceButton.connect(preference);
    controller->helpButton.connect(help);
    controller->setView(root);
    return controller;
}

}

std::vector<QRect> ScreenSelectorToolsetWindow::roundedShape(QSize size, double radius)
{
    std::vector<QRect> rows;
    if (size.isEmpty())
        return rows;
    const auto mask = ScreenSelectorToolsetView::stretched(ScreenSelectorToolsetView::maskGeometry(radius), size);
    // Only the corner bands differ from row to row; the middle is one rectangle.
    const int band = std::min(ScreenSelectorToolsetView::maskGeometry(radius).capInsets.top(), size.height() / 2);
    auto run = [&](int y) {
        int left = 0;
        while (left < size.width() && qAlpha(mask.pixel(left, y)) < 128)
            ++left;
        int right = size.width();
        while (right > left && qAlpha(mask.pixel(right - 1, y)) < 128)
            --right;
        if (right > left)
            rows.emplace_back(left, y, right - left, 1);
    };
    for (int y = 0; y < band; ++y)
        run(y);
    if (size.height() - 2 * band > 0)
        rows.emplace_back(0, band, size.width(), size.height() - 2 * band);
    for (int y = size.height() - band; y < size.height(); ++y)
        run(y);
    return rows;
}

ScreenSelectorToolsetWindow::ScreenSelectorToolsetWindow()
{
    setAttribute(Qt::WA_TranslucentBackground);
}

ScreenSelectorToolsetView* ScreenSelectorToolsetWindow::toolsetView() const
{
    return qobject_cast<ScreenSelectorToolsetView*>(const_cast<ScreenSelectorToolsetWindow*>(this)->contentView());
}

void ScreenSelectorToolsetWindow::setVisible(bool visible)
{
    ScreenSelectorWindow::setVisible(visible);
    if (visible)
        applyRoundedShape();
}

void ScreenSelectorToolsetWindow::resizeEvent(QResizeEvent* event)
{
    if (auto* view = contentView())
        view->setGeometry(rect());
    ScreenSelectorWindow::resizeEvent(event);
    applyRoundedShape();
}

void ScreenSelectorToolsetWindow::applyRoundedShape()
{
    if (!onX11() || !windowNumber() || platform::display::hasCompositingManager(0)) {
        m_boundingShape.clear();
        return;
    }
    const auto* view = toolsetView();
    m_boundingShape = roundedShape(size(), view ? view->cornerRadius() : 10);
    std::vector<platform::graphics::Rect> rectangles;
    rectangles.reserve(m_boundingShape.size());
    for (const auto& row : m_boundingShape)
        rectangles.push_back(platform::graphics::Rect::make(row.x(), row.y(), row.width(), row.height()));
    platform::display::WindowShape(windowNumber()).setBounding(rectangles);
}

ScreenSelectorToolsetViewController::ScreenSelectorToolsetViewController()
    : m_sessions(RecordingEnvironment::standard()->sessions)
    , m_tipRun(ShortcutTipRun::application())
{
    addAction(QStringLiteral("handleStartStopCancelButtonAction:"), [this](QObject* sender) { handleStartStopCancelButtonAction(sender); });
    addAction(QStringLiteral("handlePreferenceButtonAction:"), [this](QObject* sender) { handlePreferenceButtonAction(sender); });
    addAction(QStringLiteral("handleHelpButtonAction:"), [this](QObject* sender) { handleHelpButtonAction(sender); });
    addAction(QStringLiteral("handleSelectionOriginSizeTextFieldAction:"), [this](QObject* sender) { handleSelectionOriginSizeTextFieldAction(sender); });
}

ScreenSelectorToolsetViewController::~ScreenSelectorToolsetViewController()
{
    setTimer(nullptr);
}

std::weak_ptr<ScreenSelectorToolsetViewController> ScreenSelectorToolsetViewController::weakSelf()
{
    return std::static_pointer_cast<ScreenSelectorToolsetViewController>(shared_from_this());
}

void ScreenSelectorToolsetViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    followSessions();
}

void ScreenSelectorToolsetViewController::setSessionManager(std::shared_ptr<vistrel::ScreenRecordingSessionManager> sessions)
{
    m_sessions = sessions ? std::move(sessions) : RecordingEnvironment::standard()->sessions;
    if (isViewLoaded())
        followSessions();
}

void ScreenSelectorToolsetViewController::followSessions()
{
    auto manager = m_sessions;
    auto weak = weakSelf();
    // Values pass only while the panel shows: a hidden toolset has nothing to refresh.
    auto shown = [weak] {
        auto self = weak.lock();
        return self && self->isViewLoaded() && !self->view()->isHidden();
    };
    m_harkline.screenCountingSessionManager = bindle::autodispose(manager->reactiveCountingSession()->signal().observeValues(
        [weak, shown](const std::shared_ptr<vistrel::ScreenRecordingSession>& session) {
            if (!shown())
                return;
            if (auto self = weak.lock())
                self->update();
            auto self = weak.lock();
            if (!self)
                return;
            if (session && session->isCounting()) {
                self->setTimer(platform::foundation::Timer::schedule(countdownInterval, countdownInterval, [weak](platform::foundation::Timer&) {
                    if (auto held = weak.lock())
                        held->update();
                }));
            } else {
                self->setTimer(nullptr);
            }
        }));
    m_harkline.screenRecordingSessionManager = bindle::autodispose(manager->reactiveRecordingSession()->signal().observeValues(
        [weak, shown](const std::shared_ptr<vistrel::ScreenRecordingSession>&) {
            if (!shown())
                return;
            if (auto self = weak.lock())
                self->update();
        }));
}

void ScreenSelectorToolsetViewController::setTimer(std::shared_ptr<platform::foundation::Timer> timer)
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = std::move(timer);
}

void ScreenSelectorToolsetViewController::setMode(std::optional<Mode> mode)
{
    m_mode = mode;
    update();
}

void ScreenSelectorToolsetViewController::setSelection(std::optional<vistrel::ScreenSelection> selection)
{
    m_selection = std::move(selection);
    update();
}

QString ScreenSelectorToolsetViewController::countdownText(std::chrono::steady_clock::time_point moment, std::chrono::steady_clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(moment - now).count();
    const double up = std::ceil(seconds);
    // Less than a second past the moment rounds up to -0, which reads "0" as well.
    return QString::number(static_cast<long long>(std::max(up, 0.0)));
}

void ScreenSelectorToolsetViewController::update()
{
    ++m_updates;
    auto manager = m_sessions;
    const bool hasSelection = m_selection.has_value();

    // 1. Which groups show.
    instructionView->setHidden(hasSelection);
    selectionWindowView->setHidden(!(m_mode == Mode::window && hasSelection));
    selectionAreaView->setHidden(!(m_mode == Mode::area && hasSelection));
    buttonView->setHidden(!hasSelection);

    // 2. The instruction, in the words of the mode.
    if (!instructionView->isHidden()) {
        std::optional<QString> hotkey, target, other;
        if (m_mode == Mode::area) {
            hotkey = hotkeyWord(Preferences::hotkey().toggleWindowSelection);
            target = QStringLiteral("Area");
            other = QStringLiteral("window");
        } else if (m_mode == Mode::window) {
            hotkey = hotkeyWord(Preferences::hotkey().toggleAreaSelection);
            target = QStringLiteral("Window");
            other = QStringLiteral("area");
        }
        const QString absent = QStringLiteral("☠️");
        auto& primary = instructionPrimaryLabel.need();
        auto& secondary = instructionSecondaryLabel.need();
        primary.setStringValue(primary.placeholderString().arg(target.value_or(absent)));
        // Without a hotkey to name (no mode, or the user removed it) the sentence goes.
        secondary.setStringValue(hotkey ? secondary.placeholderString().arg(*hotkey, other.value_or(absent)) : QString());
        secondary.setHidden(!hotkey);
        // A line edit does not grow with its text: the key names vary in length, and
        // a sentence wider than the panel would be cut at both ends.
        for (auto* label : { &primary, &secondary }) {
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->fontMetrics().averageCharWidth();
            label->setMinimumWidth(std::max(instructionMinimumWidth, textWidth));
        }
    }

    // 3. The window's owner.
    if (!selectionWindowView->isHidden()) {
        std::optional<std::string> name;
        if (const auto& window = m_selection->window())
            name = window->owner.name;
        selectionNameTextField->setText(name ? QString::fromStdString(*name) : QStringLiteral("…"));
    }

    // 4. The area, from the top-left corner of its screen.
    if (!selectionAreaView->isHidden()) {
        auto local = petrin::Rect::make(0, 0, 0, 0);
        if (auto global = m_selection->frame().global())
            local = vistrel::Screen::convertToLocal(m_selection->screen(), *global, true);
        selectionOriginTextField->setLocation(QPointF(local.origin.x, local.origin.y));
        selectionSizeTextField->setSize(QSizeF(local.size.width, local.size.height));
    }

    // 5. The buttons, after the session manager's slots.
    if (!buttonView->isHidden()) {
        const bool recording = manager->hasRecordingSession();
        const auto icon = construct(recording ? Image::Icon::Selection::stop : Image::Icon::Selection::record);
        auto& startStop = startStopButton.need();
        startStop.setImage(icon);
        preferenceButton->setEnabled(!recording);
        helpButton->setEnabled(!recording);
        auto counting = manager->countingSession();
        if (counting && counting->isCounting()) {
            startStop.setImage(std::nullopt);
            auto moment = counting->recordingTime();
            startStop.setTitle(moment ? countdownText(*moment, counting->now()) : QString());
        } else {
            startStop.setImage(icon);
            startStop.setTitle(std::nullopt);
        }
    }

    // The window keeps the panel's size. While hidden, the layouts answer with the
    // sizes they cached before the groups above were shown or hidden (Qt refreshes them
    // only once the window shows), so they are asked afresh: a window first shown at a
    // stale size would be placed by it, its panel off its middle.
    if (auto* panel = view(); panel && panel->window() != panel) {
        for (auto* child : panel->findChildren<QWidget*>()) {
            if (auto* layout = child->layout())
                layout->invalidate();
            child->updateGeometry();
        }
        if (auto* layout = panel->layout()) {
            layout->invalidate();
            layout->activate();
        }
        panel->adjustSize();
        panel->window()->resize(panel->size());
    }
}

void ScreenSelectorToolsetViewController::setShortcutTipRun(std::shared_ptr<ShortcutTipRun> run)
{
    m_tipRun = std::move(run);
}

void ScreenSelectorToolsetViewController::handleStartStopCancelButtonAction(QObject* sender)
{
    using Button = internal::PressableCase;
    auto manager = m_sessions;
    if (sender == startStopButton.get()) {
        if (auto session = manager->selectingSession()) {
            Button("startRecording", "Button").log(this);
            if (m_tipRun->recordingTipDidShow || Preferences::ui().disableRecordingShortcutTip->get())
                session->record();
            else
                showRecordingShortcutTip(session, sender);
            return;
        }
        if (auto session = manager->recordingSession()) {
            Button("stopRecording", "Button").log(this);
            session->stop();
        }
        return;
    }
    if (sender == cancelButton.get()) {
        auto session = manager->selectingSession();
        if (!session)
            session = manager->countingSession();
        if (!session)
            session = manager->recordingSession();
        if (!session)
            return;
        Button("cancel", "Button").log(this);
        session->cancel();
    }
}

void ScreenSelectorToolsetViewController::showRecordingShortcutTip(const std::shared_ptr<vistrel::ScreenRecordingSession>& session, QObject* sender)
{
    auto tip = tavro::construct<RecordingShortcutTooltipViewController>();
    tip->setRun(m_tipRun);
    std::weak_ptr<vistrel::ScreenRecordingSession> weakSession = session;
    // Recording starts when the tip has been read and closed, unless the session moved on.
    m_tipHarkline.push_back(bindle::autodispose(bindle::observe(tip->popoverDidCloseSignal(), bindle::ObservationMode::ui,
        [weakSession](const platform::reactive::Unit&) {
            if (auto held = weakSession.lock(); held && held->isSelecting())
                held->record();
        })));
    // Any change of the session's state takes the tip away.
    std::weak_ptr<platform::ui::ViewController> weakTip = tip;
    auto closing = bindle::autodispose(bindle::observe(session->reactiveState()->signal(), bindle::ObservationMode::ui,
        [weakTip](const vistrel::ScreenRecordingSession::State&) {
            if (auto held = std::static_pointer_cast<TooltipViewController>(weakTip.lock()))
                held->close(nullptr);
        }));
    QObject::connect(tip.get(), &QObject::destroyed, [closing] { closing->dispose(); });
    auto* anchor = qobject_cast<QWidget*>(sender);
    present(tip, platform::ui::PopoverPresentation { anchor ? anchor->rect() : QRect(), anchor ? anchor : view(),
                     platform::ui::RectEdge::maxY, platform::ui::PopoverBehavior::transient });
}

void ScreenSelectorToolsetViewController::handlePreferenceButtonAction(QObject* sender)
{
    internal::PressableCase("preference", "Button").log(this);
    performSegue(QStringLiteral("preference"), sender);
}

void ScreenSelectorToolsetViewController::handleHelpButtonAction(QObject* sender)
{
    internal::PressableCase("help", "Button").log(this);
    performSegue(QStringLiteral("help"), sender);
}

void ScreenSelectorToolsetViewController::handleSelectionOriginSizeTextFieldAction(QObject*)
{
    const auto& location = selectionOriginTextField->location();
    const auto& size = selectionSizeTextField->size();
    if (!m_selection || !location || !size)
        return;
    const auto local = petrin::Rect::make(location->x(), location->y(), size->width(), size->height());
    const auto global = vistrel::Screen::convertToGlobal(m_selection->screen(), local, true);
    auto session = m_sessions->selectingSession();
    if (auto selector = session ? session->selector() : nullptr)
        selector->select(global);
}

void ScreenSelectorToolsetViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject* sender)
{
    ViewController::prepare(segue, sender);
    if (auto help = std::dynamic_pointer_cast<HelpViewController>(segue.destination))
        help->setRepresentedObject(Markdown(Markdown::Case::selector));
}

bool ScreenSelectorToolsetWindowController::isVisible() const
{
    return const_cast<ScreenSelectorToolsetWindowController&>(*this).WindowController::isVisible();
}

void ScreenSelectorToolsetWindowController::setVisible(bool visible)
{
    WindowController::setVisible(visible);
}

std::shared_ptr<ScreenSelectorToolsetWindow> ScreenSelectorToolsetWindowController::toolsetWindow() const
{
    auto& self = const_cast<ScreenSelectorToolsetWindowController&>(*this);
    if (!self.isWindowLoaded())
        sturdel::fatal("ScreenSelectorToolsetWindowController has no window.");
    return detail::castOrStop<ScreenSelectorToolsetWindow>(self.platform::ui::WindowController::window());
}

std::shared_ptr<ScreenSelectorToolsetViewController> ScreenSelectorToolsetWindowController::toolsetViewController() const
{
    auto controller = std::dynamic_pointer_cast<ScreenSelectorToolsetViewController>(toolsetWindow()->contentViewController());
    if (!controller)
        sturdel::fatal("ScreenSelectorToolsetWindow has no ScreenSelectorToolsetViewController.");
    return controller;
}

void addToolsetScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ScreenSelectorToolsetViewController", [](platform::ui::Storyboard&) { return makeToolsetViewController(); },
        {
            { QStringLiteral("preference"), QStringLiteral("ScreenSelectorPreferenceViewController"), platform::ui::SegueKind::popover,
                platform::ui::RectEdge::minY, platform::ui::PopoverBehavior::transient },
            { QStringLiteral("help"), QStringLiteral("HelpViewController"), platform::ui::SegueKind::popover,
                platform::ui::RectEdge::minY, platform::ui::PopoverBehavior::transient },
        });
    storyboard.addScene("ScreenSelectorToolsetWindowController", [](platform::ui::Storyboard& self) {
        auto controller = platform::ui::WindowController::make<ScreenSelectorToolsetWindowController>();
        auto window = vistrel::ScreenSelectorWindow::make<ScreenSelectorToolsetWindow>();
        auto content = std::dynamic_pointer_cast<platform::ui::ViewController>(self.instantiateController("ScreenSelectorToolsetViewController"));
        window->setContentViewController(content);
        content->view()->adjustSize();
        window->resize(content->view()->size());
        controller->setWindow(window);
        return controller;
    });
    // The help popover is the one of the "main" storyboard.
    storyboard.addScene("HelpViewController", [](platform::ui::Storyboard&) { return tavro::construct<HelpViewController>(); });
}

}
