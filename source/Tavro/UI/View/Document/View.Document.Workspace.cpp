#include "Tavro/UI/View/Document/View.Document.Workspace.hpp"

#include "Bindle/Observe.hpp"
#include "Platform/Reactive/UIScheduler.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/Studio/Composition.hpp"

#include <QVBoxLayout>

#include <algorithm>

namespace tavro {
namespace {

// The pane asks for a 16:9 area the window first shows at.
class WorkspacePane : public QWidget {
public:
    QSize sizeHint() const override { return { 800, 450 }; }
};

}

double WorkspaceViewController::time() const
{
    auto* view = workspaceView.get();
    return view ? view->player()->time().playback() : 0;
}

void WorkspaceViewController::setTime(double time)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto* view = workspaceView.get())
        view->player()->time().setPlayback(time);
}

std::shared_ptr<bindle::MutablePropertyProxy<WorkspaceViewController, double>> WorkspaceViewController::timeProperty()
{
    auto signal = workspaceView->player()->playbackTimeChanges();
    bindle::PropertyAccessor<WorkspaceViewController, double> accessor(
        [](const WorkspaceViewController& controller) { return controller.time(); },
        [](WorkspaceViewController& controller, const double& time) { controller.setTime(time); }, "time");
    auto self = std::static_pointer_cast<WorkspaceViewController>(shared_from_this());
    return bindle::MutablePropertyProxy<WorkspaceViewController, double>::make(std::move(self), std::move(accessor), std::move(signal),
        platform::reactive::UIScheduler::make());
}

void WorkspaceViewController::setRepresentedObject(std::any object)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    platform::ui::ViewController::setRepresentedObject(object);
    std::shared_ptr<studio::Composition> composition;
    if (auto* held = std::any_cast<std::shared_ptr<studio::Composition>>(&object))
        composition = *held;
    workspaceView->player()->setComposition(composition);
    m_compositionChanges.reset();
    if (composition) {
        std::weak_ptr<WorkspaceViewController> weakSelf = std::static_pointer_cast<WorkspaceViewController>(shared_from_this());
        m_compositionChanges = bindle::autodispose(bindle::observe(composition->compositionDidChange(), bindle::ObservationMode::ui,
            [weakSelf](const platform::reactive::Unit&) {
                if (auto self = weakSelf.lock())
                    self->keepPlayheadInside();
            }));
    }
    keepPlayheadInside();
}

void WorkspaceViewController::keepPlayheadInside()
{
    auto* view = workspaceView.get();
    auto const player = view ? view->player() : nullptr;
    auto const composition = player ? player->composition() : nullptr;
    if (!composition)
        return;
    double const duration = composition->time().duration;
    double const playback = player->time().playback();
    if (!(duration > 0) || playback <= duration)
        return;
    // The end itself shows nothing: the head goes onto the start of the last frame.
    double const rate = composition->frameRate();
    double const lastFrame = rate > 0 ? std::max(0.0, duration - 1 / rate) : 0.0;
    setTime(lastFrame);
}

void addDocumentWorkspaceScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("WorkspaceViewController", [](platform::ui::Storyboard&) -> std::shared_ptr<QObject> {
        auto controller = platform::ui::ViewController::make<WorkspaceViewController>();
        auto* view = new WorkspacePane;
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* workspace = new studio::WorkspaceView;
        layout->addWidget(workspace);
        controller->workspaceView.connect(workspace);
        controller->setView(view);
        return controller;
    });
}

}
