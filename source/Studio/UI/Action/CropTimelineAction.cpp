#include "Studio/UI/Action/CropTimelineAction.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/SelectTimelineAction.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"
#include "Studio/UI/View/Toolbar/EditButton.hpp"
#include "Studio/UI/View/Workspace/EditorView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"
#include "Studio/Workspace/Editor/Editor.hpp"

#include "Harkline/Keyboard/KeyboardKey.hpp"
#include "Harkline/Keyboard/KeyboardModifier.hpp"
#include "Platform/Foundation/SystemLog.hpp"

#include <QDebug>
#include <QWidget>

#include <cmath>
#include <cxxabi.h>
#include <cstdlib>

namespace studio {

namespace {

using platform::foundation::systemLog;

petrin::Rect wholeFrame(const Composition& composition)
{
    const auto size = composition.intrinsicSize();
    return petrin::Rect::make(0, 0, size.width, size.height);
}

// The QObject a sender holds, if it holds one.
QObject* objectOf(const std::any& sender)
{
    if (const auto* object = std::any_cast<QObject*>(&sender))
        return *object;
    if (const auto* widget = std::any_cast<QWidget*>(&sender))
        return *widget;
    if (const auto* button = std::any_cast<platform::ui::Button*>(&sender))
        return *button;
    return nullptr;
}

std::string demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

}

void CropTimelineAction::setTimeline(TimelineView* timeline)
{
    TimelineAction::setTimeline(timeline);
    m_harkline = followSelectionAndTracks();
}

WorkspaceView* CropTimelineAction::workspace() const
{
    auto* timeline = this->timeline();
    return timeline ? timeline->workspace() : nullptr;
}

std::shared_ptr<Composition> CropTimelineAction::composition() const
{
    auto* timeline = this->timeline();
    return timeline ? timeline->composition() : nullptr;
}

void CropTimelineAction::didBecomeKey()
{
    auto* workspace = this->workspace();
    if (!workspace) {
        systemLog("Cannot toggle crop action: workspace is missing.");
        return;
    }
    const auto composition = this->composition();
    if (!composition) {
        systemLog("Cannot toggle crop action: composition is missing.");
        return;
    }
    m_crop = composition->crop();
    workspace->setState(WorkspaceView::State::edit);
    const auto& editor = workspace->editor();
    editor->setState(Editor::State::crop);
    const auto& selector = editor->selector();
    selector->setDelegate(std::shared_ptr<SelectorDelegate>(shared_from_this(), this));
    selector->setSelection(m_crop ? *m_crop : wholeFrame(*composition));
}

void CropTimelineAction::didResignKey()
{
    auto* workspace = this->workspace();
    if (!workspace) {
        systemLog("Cannot toggle crop action: workspace is missing.");
        return;
    }
    m_crop = std::nullopt;
    workspace->setState(WorkspaceView::State::play);
    const auto& selector = workspace->editor()->selector();
    selector->setDelegate({});
    if (selector->selection())
        selector->setSelection(std::nullopt);
}

std::string CropTimelineAction::describe(const std::any& sender)
{
    if (!sender.has_value())
        return "nil";
    if (const auto* object = objectOf(sender)) {
        QString text;
        QDebug(&text).nospace() << object;
        return text.toStdString();
    }
    if (std::any_cast<QObject*>(&sender) || std::any_cast<QWidget*>(&sender) || std::any_cast<platform::ui::Button*>(&sender))
        return "nil";
    return demangled(sender.type().name());
}

bool CropTimelineAction::perform(const std::any& sender)
{
    auto* object = objectOf(sender);
    // The toolbar's two buttons are told apart by their class.
    if (dynamic_cast<EditDoneButton*>(object))
        apply();
    else if (dynamic_cast<EditResetButton*>(object))
        reset();
    else
        systemLog("Cannot perform crop action: unknown " + describe(sender) + " sender.");
    return false;
}

void CropTimelineAction::apply()
{
    auto* workspace = this->workspace();
    const auto composition = this->composition();
    if (!workspace)
        systemLog("Cannot apply crop action: workspace is missing.");
    else if (!composition)
        systemLog("Cannot apply crop action: composition is missing.");
    else
        store(workspace->editor()->selector()->selection(), composition);
    finish();
}

void CropTimelineAction::store(const std::optional<petrin::Rect>& selection, const std::shared_ptr<Composition>& composition)
{
    std::optional<petrin::Rect> crop;
    if (selection) {
        const double x0 = std::round(selection->minX());
        const double y0 = std::round(selection->minY());
        const double x1 = std::round(selection->maxX());
        const double y1 = std::round(selection->maxY());
        crop = petrin::Rect::make(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
    }
    // The step starts from the crop the document holds now: an undo or redo made while
    // the tool was open is part of the history, and writing the crop from activation
    // back unrecorded would leave the original out of undo's reach.
    // A rectangle without area would leave nothing to show: the crop stays.
    if (crop && (crop->size.width <= 0 || crop->size.height <= 0))
        return;
    if (crop == wholeFrame(*composition))
        crop = std::nullopt;
    auto set = [&] { composition->setCrop(crop); };
    if (const auto& history = this->history())
        history->snapshot(composition, QStringLiteral("Crop"), set);
    else
        set();
}

void CropTimelineAction::reset()
{
    auto* workspace = this->workspace();
    if (!workspace) {
        systemLog("Cannot reset crop action: workspace is missing.");
        return;
    }
    const auto composition = this->composition();
    if (!composition) {
        systemLog("Cannot reset crop action: composition is missing.");
        return;
    }
    workspace->editor()->selector()->setSelection(wholeFrame(*composition));
}

bool CropTimelineAction::keyDown(Selector&, const platform::display::Event& event)
{
    if (!harkline::KeyboardModifier::fromEvent(event).isEmpty())
        return false;
    const auto key = harkline::KeyboardKey::fromEvent(event);
    if (key == harkline::KeyboardKey::returnKey) {
        apply();
        return true;
    }
    if (key == harkline::KeyboardKey::escape) {
        cancel();
        finish();
        return true;
    }
    return false;
}

void CropTimelineAction::cancel()
{
    // The rectangle lives in the selector alone, so dropping it leaves the document's
    // crop as it is now, including any undo or redo made while the tool was open.
    if (!this->composition())
        systemLog("Cannot cancel crop action: composition is missing.");
}

void CropTimelineAction::finish()
{
    if (!isKey())
        return;
    if (const auto interaction = base())
        interaction->setKeyAction(interaction->select());
}

}
