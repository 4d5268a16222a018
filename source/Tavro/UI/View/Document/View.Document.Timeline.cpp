#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"

#include "Bindle/Controls.hpp"
#include "Bindle/Observe.hpp"
#include "Internal/Progression.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Studio/UI/Component/ClipView.hpp"
#include "Studio/UI/View/Toolbar/ExponentialSlider.hpp"
#include "Studio/UI/View/Toolbar/PlaybackControlView.hpp"
#include "Studio/UI/View/Toolbar/ToolbarScaleViewController.hpp"
#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/View/Document/View.Document.Preference.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro {
namespace {

// The pane asks for a strip below the workspace that shows a few tracks, as wide as its
// toolbar row needs.
class TimelinePane : public QWidget {
public:
    QSize sizeHint() const override { return { std::max(800, minimumSizeHint().width()), 240 }; }
};

std::shared_ptr<QObject> makeTimelinePane()
{
    auto controller = platform::ui::ViewController::make<TimelineViewController>();
    auto* view = new TimelinePane;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(view);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 8, 0);
    auto* toolbar = studio::ToolbarView::buildDefault(bar);
    row->addWidget(toolbar, 1);
    auto* settings = new platform::ui::Button(bar);
    settings->setObjectName(QStringLiteral("settings"));
    settings->setTitle(QStringLiteral("Settings\u2026"));
    row->addWidget(settings);
    auto* format = PopUpButton::make(bar);
    row->addWidget(format);
    auto* exportButton = new platform::ui::Button(bar);
    exportButton->setTitle(QStringLiteral("Export"));
    exportButton->setAction(QStringLiteral("export:"));
    // The pane itself, wherever the window's focus rests.
    exportButton->setTarget(controller.get());
    row->addWidget(exportButton);
    auto* progress = new ProgressIndicator(bar);
    progress->setIndicatorStyle(ProgressIndicator::Style::bar);
    progress->setMinValue(0);
    progress->setMaxValue(100);
    progress->setFixedWidth(120);
    row->addWidget(progress);
    column->addWidget(bar);

    auto* scrollView = new platform::ui::ScrollView(view);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setContentView(new studio::ClipView);
    auto* timeline = new studio::TimelineView;
    scrollView->setDocumentView(timeline);
    column->addWidget(scrollView, 1);
    toolbar->setTimeline(timeline);

    controller->toolbarView.connect(toolbar);
    controller->timelineView.connect(timeline);
    controller->playbackButton.connect(toolbar->playbackControlView()->playbackButton());
    controller->exportButton.connect(exportButton);
    controller->progressIndicator.connect(progress);
    controller->exportFormatPopUpButton.connect(format);
    controller->setView(view);
    controller->connectSegue(toolbar->zoomButton(), QStringLiteral("zoom"));
    // The toolbar's own way to the document's settings, beside the pane's.
    controller->connectSegue(toolbar->configurationButton(), QStringLiteral("settings"));
    controller->connectSegue(settings, QStringLiteral("settings"));
    return controller;
}

}

double TimelineViewController::time() const
{
    auto* timeline = timelineView.get();
    return timeline ? timeline->time() : 0;
}

void TimelineViewController::setTime(double time)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto* timeline = timelineView.get())
        timeline->setTime(time);
}

std::shared_ptr<TimelineViewController::TimeProperty> TimelineViewController::timeProperty()
{
    auto self = std::static_pointer_cast<TimelineViewController>(shared_from_this());
    std::weak_ptr<TimelineViewController> weakSelf = self;
    // The time at the moment the timeline sends its action: where the user put the head.
    auto seeks = bindle::didSendAction(static_cast<const QObject&>(timelineView.need())).map([weakSelf](const platform::reactive::Unit&) {
        auto pane = weakSelf.lock();
        return pane ? pane->time() : 0.0;
    });
    bindle::PropertyAccessor<TimelineViewController, double> accessor(
        [](const TimelineViewController& pane) { return pane.time(); },
        [](TimelineViewController& pane, const double& time) { pane.setTime(time); }, "time");
    return TimeProperty::make(std::move(self), std::move(accessor), std::move(seeks), platform::reactive::UIScheduler::make());
}

void TimelineViewController::setRepresentedObject(std::any object)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    platform::ui::ViewController::setRepresentedObject(object);
    std::shared_ptr<studio::Renderer> renderer;
    if (auto* held = std::any_cast<std::shared_ptr<studio::Renderer>>(&object))
        renderer = *held;
    timelineView->setRenderer(std::move(renderer));
}

void TimelineViewController::viewDidLoad()
{
    platform::ui::ViewController::viewDidLoad();
    playbackButton->setPlayImage(construct(Image::Icon::Editor::play, std::nullopt));
    playbackButton->setPauseImage(construct(Image::Icon::Editor::pause, std::nullopt));
    auto self = std::static_pointer_cast<TimelineViewController>(shared_from_this());
    // Both last as long as the pane; the zoom's current value comes first.
    bindle::start(timelineView->reactive().secondLength->producer(), std::nullopt, self,
        [](TimelineViewController& pane, const double& secondLength) { pane.recordViewValue(ViewValue::secondLength, secondLength); });
    bindle::observe(timeProperty()->signal(), std::nullopt, self,
        [](TimelineViewController& pane, const double& time) { pane.recordViewValue(ViewValue::seekOffset, time); });
    fillExportFormats();
    update();
}

void TimelineViewController::viewWillDisappear()
{
    platform::ui::ViewController::viewWillDisappear();
    for (const auto& presented : presentedViewControllers())
        dismiss(presented);
}

void TimelineViewController::recordViewValue(ViewValue field, double value)
{
    auto document = editedDocument(*this);
    if (!document)
        return;
    // Three writes, each stored only when it changes something: an equal value again
    // leaves the document as it is, so it does not save.
    if (!document->configuration())
        document->setConfiguration(persist::Document::Configuration {});
    if (!document->configuration()->view) {
        auto configuration = *document->configuration();
        configuration.view = persist::Document::Configuration::View {};
        document->setConfiguration(configuration);
    }
    auto configuration = *document->configuration();
    (field == ViewValue::secondLength ? configuration.view->secondLength : configuration.view->seekOffset) = value;
    document->setConfiguration(configuration);
}

void TimelineViewController::setProgression(std::shared_ptr<internal::Progression> progression)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto previous = std::exchange(m_progression, std::move(progression));
    if (previous == m_progression)
        return;
    auto subscriptions = platform::reactive::CompositeDisposable::make();
    if (m_progression) {
        std::weak_ptr<TimelineViewController> weakSelf = std::static_pointer_cast<TimelineViewController>(shared_from_this());
        auto refresh = [weakSelf](const auto&) {
            if (auto pane = weakSelf.lock())
                pane->update();
        };
        subscriptions->add(bindle::autodispose(bindle::observe(m_progression->progressSignal(), bindle::ObservationMode::ui, refresh)));
        subscriptions->add(bindle::autodispose(bindle::observe(m_progression->stateSignal(), bindle::ObservationMode::ui, refresh)));
    }
    // Replacing the field ends the previous progression's subscriptions.
    m_harkline.progression = bindle::autodispose(subscriptions);
    update();
}

void TimelineViewController::update()
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    const bool exporting = m_progression && m_progression->state() == internal::Progression::State::active;
    const double progress = m_progression ? m_progression->progress() : 0;
    exportButton->setEnabled(!exporting);
    exportFormatPopUpButton->setEnabled(!exporting);
    progressIndicator->setHidden(!exporting);
    progressIndicator->setDoubleValue(progress * 100);
    if (!exporting)
        setProgression(nullptr);
}

void TimelineViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject* sender)
{
    platform::ui::ViewController::prepare(segue, sender);
    if (auto scale = std::dynamic_pointer_cast<studio::ToolbarScaleViewController>(segue.destination)) {
        // The slider exists only once the view is loaded.
        scale->view();
        scale->setRepresentedObject(QPointer<studio::TimelineView>(timelineView.get()));
    } else if (auto settings = std::dynamic_pointer_cast<DocumentPreferenceViewController>(segue.destination)) {
        prepareSettings(*settings);
    }
}

void TimelineViewController::dismiss(const std::shared_ptr<platform::ui::ViewController>& child)
{
    platform::ui::ViewController::dismiss(child);
    if (auto settings = std::dynamic_pointer_cast<DocumentPreferenceViewController>(child))
        commitSettings(*settings);
    auto* window = hostWindow();
    if (!window)
        return;
    // The window itself as first responder keeps the focus where it is.
    auto* responder = window->firstResponder();
    if (responder && responder != window)
        window->makeFirstResponder(timelineView.get());
}

void addDocumentTimelineScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("TimelineViewController", [](platform::ui::Storyboard&) { return makeTimelinePane(); },
        { { QStringLiteral("zoom"), QStringLiteral("ToolbarScaleViewController"), platform::ui::SegueKind::popover, platform::ui::RectEdge::minY,
            platform::ui::PopoverBehavior::transient },
            // Semitransient: the menus of its pop-ups are windows of their own.
            { QStringLiteral("settings"), QStringLiteral("DocumentPreferenceViewController"), platform::ui::SegueKind::popover,
                platform::ui::RectEdge::minY, platform::ui::PopoverBehavior::semitransient } });
    // A segue's destination is a scene of the same storyboard.
    storyboard.addScene("ToolbarScaleViewController", [](platform::ui::Storyboard&) -> std::shared_ptr<QObject> {
        return platform::ui::ViewController::make<studio::ToolbarScaleViewController>();
    });
}

}
