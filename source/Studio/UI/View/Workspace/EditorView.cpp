// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Observe.hpp"
#include "Studio/UI/View/Workspace/EditorView.hpp"

#include "Studio/UI/View/Workspace/CropView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"

#include "Petrin/AppKit/View.hpp"

namespace studio {

EditorView::EditorView(QWidget* parent)
    : QWidget(parent)
{
    initSubviews();
    update();
}

EditorView::~EditorView()
{
    m_harkline = nullptr;
}

void EditorView::initSubviews()
{
    m_cropView = new CropView();
    petrin::addSubview(*this, m_cropView);
    // The crop view covers exactly this view: a child cannot reach beyond its parent.
    using petrin::LayoutAttribute;
    using petrin::LayoutConstraint;
    using petrin::LayoutRelation;
    for (const auto attribute : {LayoutAttribute::leading, LayoutAttribute::trailing, LayoutAttribute::top, LayoutAttribute::bottom})
        LayoutConstraint::make(m_cropView, attribute, LayoutRelation::equal, this, attribute)->setActive(true);
    m_cropView->setGeometry(rect());
    update();
}

void EditorView::setEditor(std::shared_ptr<Editor> editor)
{
    m_editor = std::move(editor);
    if (m_editor) {
        QPointer<EditorView> weakView(this);
        m_harkline = bindle::autodispose(m_editor->reactive().state()->signal().observeValues([weakView](const Editor::State&) {
            if (weakView)
                weakView->update();
        }));
    } else {
        m_harkline = nullptr;
    }
    update();
}

PlayerView* EditorView::playerView() const
{
    return m_playerView.data();
}

void EditorView::setPlayerView(PlayerView* playerView)
{
    m_playerView = playerView;
    if (m_playerView)
        configure(*m_playerView);
    update();
}

// The platform player has no now-playing info, picture in picture, frame analysis
// or magnification to switch off: nothing to do beyond the refresh.
void EditorView::configure(PlayerView&)
{
}

void EditorView::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    update();
}

void EditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cropView->setGeometry(rect());
}

void EditorView::update()
{
    // Hiding runs before the crop view exists.
    if (!m_cropView)
        return;
    const bool active = !isHidden() && m_editor && m_editor->state() == Editor::State::crop;
    // A hidden view learns of its resizes only when shown: the crop view follows here.
    m_cropView->setGeometry(rect());
    m_cropView->setHidden(!active);
    if (!m_editor)
        return;
    const auto& selector = m_editor->selector();
    if (selector->isEnabled() != active)
        selector->setEnabled(active);
    auto wanted = m_playerView ? std::make_shared<SelectorUI>(m_cropView, m_playerView.data()) : nullptr;
    const auto current = selector->ui();
    if (!current && !wanted)
        return;
    selector->setUI(std::move(wanted));
}

}
