#include "Studio/Workspace/Selector/Selector.hpp"

#include "Studio/Workspace/Selector/Selector.Manager.Keyboard.hpp"
#include "Studio/Workspace/Selector/Selector.Manager.Mouse.hpp"

namespace studio {

namespace {

// The video widget's points per unit of its intrinsic size. An intrinsic extent that
// is not positive gives no meaningful scale, so that axis stays at 1.
QPointF scale(const SelectorVideoUI& video)
{
    const auto intrinsic = video.intrinsicContentSize();
    const auto frame = video.geometry();
    return {intrinsic.width() > 0 ? frame.width() / intrinsic.width() : 1.0,
        intrinsic.height() > 0 ? frame.height() / intrinsic.height() : 1.0};
}

}

QPointF convertPoint(const QPointF& point, const QWidget& from, const QWidget& to)
{
    if (&from == &to)
        return point;
    QWidget* top = from.window();
    if (top == to.window())
        return to.mapFrom(top, from.mapTo(top, point));
    return to.mapFromGlobal(from.mapToGlobal(point));
}

petrin::Rect convertRect(const petrin::Rect& rect, const QWidget& from, const QWidget& to)
{
    const auto a = convertPoint({rect.minX(), rect.minY()}, from, to);
    const auto b = convertPoint({rect.maxX(), rect.maxY()}, from, to);
    return petrin::Rect::spanning({a.x(), a.y()}, {b.x(), b.y()});
}

petrin::Rect Selector::Selection::scaled() const
{
    if (!ui || !ui->selection() || !ui->video())
        return unscaled;
    const auto s = scale(*ui->video());
    const auto inVideo = petrin::Rect::make(unscaled.minX() * s.x(), unscaled.minY() * s.y(),
        unscaled.width() * s.x(), unscaled.height() * s.y());
    return convertRect(inVideo, *ui->video(), *ui->selection());
}

std::optional<Selector::Selection> Selector::Selection::make(std::shared_ptr<SelectorUI> ui, const petrin::Rect& scaled)
{
    if (!ui || !ui->selection() || !ui->video())
        return std::nullopt;
    const auto s = scale(*ui->video());
    if (s.x() == 0 || s.y() == 0)
        return std::nullopt;
    const auto v = convertRect(scaled, *ui->selection(), *ui->video());
    auto unscaled = petrin::Rect::make(v.minX() / s.x(), v.minY() / s.y(), v.width() / s.x(), v.height() / s.y());
    return Selection {std::move(ui), unscaled};
}

bool operator==(const Selector::Selection& left, const Selector::Selection& right)
{
    const bool sameUI = left.ui && right.ui ? *left.ui == *right.ui : left.ui == right.ui;
    return sameUI && left.unscaled == right.unscaled;
}

SelectorUI::SelectorUI(SelectorSelectionUI* selection, SelectorVideoUI* video)
    : m_selection(selection)
    , m_video(video)
{
}

QWidget* SelectorUI::window() const
{
    if (!m_selection || !m_video)
        return nullptr;
    // A widget without a parent is its own top level: it lies in no window.
    QWidget* top = m_selection->window();
    if (top == m_selection.data() || top == m_video.data() || top != m_video->window())
        return nullptr;
    return top;
}

void SelectorSelectionUI::setSelection(std::optional<Selector::Selection> selection)
{
    m_selection = std::move(selection);
    update();
}

void SelectorSelectionUI::setInteraction(std::optional<Selector::Interaction> interaction)
{
    m_interaction = interaction;
    update();
}

std::shared_ptr<Selector> Selector::make()
{
    auto selector = std::shared_ptr<Selector>(new Selector());
    selector->m_keyboardManager->setSelector(selector);
    selector->m_mouseManager->setSelector(selector);
    return selector;
}

Selector::Selector()
    : m_keyboardManager(SelectorKeyboardManager::make())
    , m_mouseManager(SelectorMouseManager::make())
{
}

Selector::~Selector()
{
    m_pipe.isEnabled.input.sendCompleted();
    m_pipe.interaction.input.sendCompleted();
    m_pipe.selection.input.sendCompleted();
}

void Selector::setUI(std::shared_ptr<SelectorUI> ui)
{
    if (m_synchronized.ui.get() == ui)
        return;
    m_synchronized.ui.set(std::move(ui));
    update();
}

void Selector::setEnabled(bool enabled)
{
    if (m_synchronized.isEnabled.get() == enabled)
        return;
    m_synchronized.isEnabled.set(enabled);
    update();
}

void Selector::setInteraction(std::optional<Interaction> interaction)
{
    if (m_synchronized.interaction.get() == interaction)
        return;
    m_synchronized.interaction.set(interaction);
    m_pipe.interaction.input.send(interaction);
    update();
}

void Selector::setSelection(std::optional<petrin::Rect> selection)
{
    if (m_synchronized.selection.get() == selection)
        return;
    m_synchronized.selection.set(selection);
    m_pipe.selection.input.send(selection);
    update();
}

void Selector::update()
{
    m_keyboardManager->setEnabled(isEnabled());
    m_mouseManager->setEnabled(isEnabled());
    m_mouseManager->setSelection(selection());
    if (auto current = ui(); current && current->selection())
        current->selection()->setInteraction(interaction());
    if (auto current = ui(); current && current->selection()) {
        const auto unscaled = selection();
        current->selection()->setSelection(unscaled ? std::optional<Selection>(Selection {current, *unscaled}) : std::nullopt);
    }
}

}
