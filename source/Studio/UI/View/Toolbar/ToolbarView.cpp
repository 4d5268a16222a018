#include "Studio/UI/View/Toolbar/ToolbarView.hpp"

#include "Studio/Output/Player.hpp"
#include "Studio/UI/Action/CropTimelineAction.hpp"
#include "Studio/UI/Action/CutTimelineAction.hpp"
#include "Studio/UI/Action/DuplicateTimelineAction.hpp"
#include "Studio/UI/Action/RemoveTimelineAction.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"

#include "Bindle/Controls.hpp"
#include "Bindle/Observe.hpp"
#include "Platform/UI/MenuItem.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>

namespace studio {

namespace {

using platform::reactive::CompositeDisposable;
using platform::reactive::DisposablePtr;
using platform::ui::ControlState;

platform::ui::Button* makeButton(QWidget* parent, const QString& title, platform::ui::ButtonType type = platform::ui::ButtonType::push)
{
    auto* button = new platform::ui::Button(parent);
    button->setTitle(title);
    button->setButtonType(type);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}

QColor ToolbarView::Color::background()
{
    return QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
}

ToolbarView::ToolbarView(QWidget* parent)
    : QWidget(parent)
{
    Responder::addAction(QStringLiteral("togglePlayback:"), [this](QObject* sender) { togglePlayback(sender); });
    Responder::addAction(QStringLiteral("toggleLooping:"), [this](QObject* sender) { toggleLooping(sender); });
}

ToolbarView::~ToolbarView() = default;

ToolbarView* ToolbarView::buildDefault(QWidget* parent)
{
    using platform::ui::ButtonType;
    using platform::ui::StackView;
    auto* toolbar = new ToolbarView(parent);
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(8, 4, 8, 4);

    auto* editView = new StackView(toolbar);
    editView->setSpacing(8);
    auto* done = new EditDoneButton(editView);
    done->setTitle(QStringLiteral("Done"));
    auto* reset = new EditResetButton(editView);
    reset->setTitle(QStringLiteral("Reset"));
    for (auto* button : {static_cast<platform::ui::Button*>(done), static_cast<platform::ui::Button*>(reset)}) {
        button->setFocusPolicy(Qt::NoFocus);
        editView->addArrangedSubview(button);
    }

    auto* playView = new StackView(toolbar);
    playView->setSpacing(8);
    auto* select = makeButton(playView, QStringLiteral("Select"), ButtonType::toggle);
    auto* blade = makeButton(playView, QStringLiteral("Blade"), ButtonType::toggle);
    auto* crop = makeButton(playView, QStringLiteral("Crop"), ButtonType::toggle);
    auto* duplicate = makeButton(playView, QStringLiteral("Duplicate"));
    auto* remove = makeButton(playView, QStringLiteral("Delete"));
    auto* zoom = makeButton(playView, QStringLiteral("Zoom"));
    auto* configuration = makeButton(playView, QStringLiteral("Configuration"));
    auto* playback = PlaybackControlView::buildDefault(playView);
    for (QWidget* view : std::initializer_list<QWidget*> {select, blade, crop, duplicate, remove, zoom, configuration, playback})
        playView->addArrangedSubview(view);

    layout->addWidget(editView);
    layout->addWidget(playView);
    layout->addStretch(1);

    toolbar->setEditView(editView);
    toolbar->setEditDoneButton(done);
    toolbar->setEditResetButton(reset);
    toolbar->setPlayView(playView);
    toolbar->setSelectToolButton(select);
    toolbar->setBladeToolButton(blade);
    toolbar->setCropToolButton(crop);
    toolbar->setDuplicateButton(duplicate);
    toolbar->setDeleteButton(remove);
    toolbar->setZoomButton(zoom);
    toolbar->setConfigurationButton(configuration);
    toolbar->setPlaybackControlView(playback);
    toolbar->awakeFromNib();
    return toolbar;
}

void ToolbarView::awakeFromNib()
{
    auto palette = this->palette();
    palette.setColor(QPalette::Window, Color::background());
    setPalette(palette);
    setAutoFillBackground(true);
}

// ---- Bindings

void ToolbarView::setTimeline(TimelineView* timeline)
{
    m_timeline = timeline;
    auto bindings = CompositeDisposable::make();
    if (timeline) {
        const auto& interaction = timeline->interaction();
        const std::pair<platform::ui::Button*, std::shared_ptr<TimelineAction>> tools[] = {
            {selectToolButton(), interaction->select()},
            {bladeToolButton(), interaction->cut()},
            {cropToolButton(), interaction->crop()},
        };
        for (const auto& [button, action] : tools)
            if (button)
                bindings->add(bindTool(*button, action));
        const std::pair<platform::ui::Button*, std::shared_ptr<TimelineAction>> pushes[] = {
            {duplicateButton(), interaction->duplicate()},
            {deleteButton(), interaction->remove()},
            {editDoneButton(), interaction->crop()},
            {editResetButton(), interaction->crop()},
        };
        for (const auto& [button, action] : pushes)
            if (button)
                bindings->add(bindPush(*button, action));
        if (auto* stack = editView())
            bindings->add(bindStack(*stack, interaction->crop(), false));
        if (auto* stack = playView())
            bindings->add(bindStack(*stack, interaction->crop(), true));
    }
    m_harkline.timeline = bindle::autodispose(bindings);
}

DisposablePtr ToolbarView::bindTool(platform::ui::Button& button, const std::shared_ptr<TimelineAction>& action)
{
    auto bindings = CompositeDisposable::make();
    QPointer<platform::ui::Button> weakButton(&button);
    const auto show = [weakButton](bool isKey) {
        if (weakButton)
            weakButton->setState(isKey ? ControlState::on : ControlState::off);
    };
    show(action->isKey());
    bindings->add(bindle::observe(action->isKeySignal(), bindle::ObservationMode::ui, show));
    // The tool in use stays enabled, so that it reads as checked rather than as
    // unavailable (a disabled checked button looks like any disabled one), and a press
    // on it is ignored: the press has flipped it off, and it is put back on.
    button.setEnabled(true);
    bindings->add(bindle::observe(bindle::didSendAction(static_cast<const QObject&>(button)), bindle::ObservationMode::ui,
        [weakButton, weakAction = std::weak_ptr(action)](const platform::reactive::Unit&) {
            const auto action = weakAction.lock();
            if (!weakButton || !action)
                return;
            if (action->isKey()) {
                weakButton->setState(ControlState::on);
                return;
            }
            action->setKey(weakButton->state() == ControlState::on);
        }));
    return bindings;
}

DisposablePtr ToolbarView::bindPush(platform::ui::Button& button, const std::shared_ptr<TimelineAction>& action)
{
    auto bindings = CompositeDisposable::make();
    QPointer<platform::ui::Button> weakButton(&button);
    button.setEnabled(action->isPerformable());
    bindings->add(bindle::observe(action->isPerformableSignal(), bindle::ObservationMode::ui, [weakButton](bool performable) {
        if (weakButton)
            weakButton->setEnabled(performable);
    }));
    bindings->add(bindle::observe(bindle::didSendAction(static_cast<const QObject&>(button)), bindle::ObservationMode::ui,
        [weakButton, weakAction = std::weak_ptr(action)](const platform::reactive::Unit&) {
            const auto action = weakAction.lock();
            if (weakButton && action)
                action->perform(static_cast<QObject*>(weakButton.data()));
        }));
    return bindings;
}

DisposablePtr ToolbarView::bindStack(QWidget& stack, const std::shared_ptr<TimelineAction>& action, bool hiddenWhenKey)
{
    QPointer<QWidget> weakStack(&stack);
    const auto show = [weakStack, hiddenWhenKey](bool isKey) {
        if (weakStack)
            weakStack->setHidden(isKey == hiddenWhenKey);
    };
    show(action->isKey());
    return bindle::observe(action->isKeySignal(), bindle::ObservationMode::ui, show);
}

// ---- Playback

std::shared_ptr<Player> ToolbarView::player() const
{
    auto* controls = playbackControlView();
    return controls ? controls->player() : nullptr;
}

void ToolbarView::setPlayer(const std::shared_ptr<Player>& player)
{
    if (auto* controls = playbackControlView())
        controls->setPlayer(player);
}

void ToolbarView::togglePlayback(QObject*)
{
    PlaybackControlView::togglePlayback(player());
}

void ToolbarView::toggleLooping(QObject*)
{
    PlaybackControlView::toggleLooping(player());
}

std::optional<bool> ToolbarView::validate(QObject* item)
{
    if (auto* menuItem = qobject_cast<platform::ui::MenuItem*>(item)) {
        const auto player = this->player();
        if (menuItem->action() == QLatin1String("togglePlayback:"))
            menuItem->setText(player && player->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
        else if (menuItem->action() == QLatin1String("toggleLooping:"))
            menuItem->setState(player && player->isLooping() ? ControlState::on : ControlState::off);
    }
    return true;
}

}
