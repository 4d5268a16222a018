#include "Platform/UI/StackView.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QBoxLayout>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace platform::ui {

StackView::StackView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    rebuild();
}

StackView::~StackView()
{
    // The arranged views die with the QWidget part, after this part is gone.
    for (auto* view : m_arranged)
        QObject::disconnect(view, &QObject::destroyed, this, nullptr);
}

void StackView::setOrientation(StackOrientation orientation)
{
    m_orientation = orientation;
    rebuild();
}

void StackView::setSpacing(int spacing)
{
    m_spacing = spacing;
    rebuild();
}

void StackView::setEdgeInsets(platform::graphics::EdgeInsets insets)
{
    m_insets = insets;
    rebuild();
}

void StackView::setAlignment(StackAlignment alignment)
{
    m_alignment = alignment;
    rebuild();
}

void StackView::setDistribution(StackDistribution distribution)
{
    m_distribution = distribution;
    rebuild();
}

void StackView::addArrangedSubview(QWidget* view)
{
    insertArrangedSubview(view, static_cast<int>(m_arranged.size()));
}

void StackView::insertArrangedSubview(QWidget* view, int index)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    bool wasArranged = std::erase(m_arranged, view) > 0;
    index = std::clamp(index, 0, static_cast<int>(m_arranged.size()));
    m_arranged.insert(m_arranged.begin() + index, view);
    if (view->parentWidget() != this)
        view->setParent(this);
    if (!wasArranged) {
        view->installEventFilter(this);
        QObject::connect(view, &QObject::destroyed, this, [this, view] {
            std::erase(m_arranged, view);
            m_gravity.erase(view);
            rebuild();
        });
    }
    rebuild();
    if (!view->isHidden() || !view->testAttribute(Qt::WA_WState_ExplicitShowHide))
        view->show();
}

void StackView::removeArrangedSubview(QWidget* view)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (std::erase(m_arranged, view) == 0)
        return;
    m_gravity.erase(view);
    view->removeEventFilter(this);
    QObject::disconnect(view, &QObject::destroyed, this, nullptr);
    m_layout->removeWidget(view);
    rebuild();
}

std::vector<QWidget*> StackView::arrangedSubviews() const
{
    return m_arranged;
}

void StackView::setViews(const std::vector<QWidget*>& views, StackGravity gravity)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    for (auto* old : this->views(gravity)) {
        if (std::find(views.begin(), views.end(), old) != views.end())
            continue;
        removeArrangedSubview(old);
        old->hide();
    }
    for (auto* view : views) {
        m_gravity[view] = gravity;
        addArrangedSubview(view);
    }
}

std::vector<QWidget*> StackView::views(StackGravity gravity) const
{
    std::vector<QWidget*> found;
    for (auto* view : m_arranged) {
        auto at = m_gravity.find(view);
        auto own = at == m_gravity.end() ? StackGravity::leading : at->second;
        if (own == gravity)
            found.push_back(view);
    }
    return found;
}

std::vector<QWidget*> StackView::subviews() const
{
    auto all = m_arranged;
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (std::find(all.begin(), all.end(), child) == all.end())
            all.push_back(child);
    }
    return all;
}

bool StackView::eventFilter(QObject* watched, QEvent* event)
{
    // Equal spacing places stretches between the shown views only.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && m_distribution == StackDistribution::equalSpacing)
        rebuild();
    return QWidget::eventFilter(watched, event);
}

void StackView::rebuild()
{
    bool horizontal = m_orientation == StackOrientation::horizontal;
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    m_layout->setDirection(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(m_spacing);
    m_layout->setContentsMargins(static_cast<int>(std::lround(m_insets.left)), static_cast<int>(std::lround(m_insets.top)),
                                 static_cast<int>(std::lround(m_insets.right)), static_cast<int>(std::lround(m_insets.bottom)));
    Qt::Alignment across;
    switch (m_alignment) {
    case StackAlignment::leading:
        across = horizontal ? Qt::AlignTop : Qt::AlignLeft;
        break;
    case StackAlignment::center:
        across = horizontal ? Qt::AlignVCenter : Qt::AlignHCenter;
        break;
    case StackAlignment::trailing:
        across = horizontal ? Qt::AlignBottom : Qt::AlignRight;
        break;
    case StackAlignment::fill:
        break;
    }
    // The gravity groups in order, free space between them once a later group exists.
    std::vector<QWidget*> ordered;
    bool grouped = false;
    for (auto gravity : { StackGravity::leading, StackGravity::center, StackGravity::trailing }) {
        auto group = views(gravity);
        grouped = grouped || (gravity != StackGravity::leading && !group.empty());
        ordered.insert(ordered.end(), group.begin(), group.end());
    }
    auto groupOf = [this](QWidget* view) {
        auto at = m_gravity.find(view);
        return at == m_gravity.end() ? StackGravity::leading : at->second;
    };
    auto current = StackGravity::leading;
    bool placed = false;
    for (auto* view : ordered) {
        // The groups only follow each other: space before the centre and the trailing group.
        if (grouped && groupOf(view) != current) {
            m_layout->addStretch(1);
            current = groupOf(view);
        }
        bool shown = !view->isHidden();
        if (m_distribution == StackDistribution::equalSpacing && shown && placed)
            m_layout->addStretch(1);
        int stretch = m_distribution == StackDistribution::fillEqually ? 1 : 0;
        m_layout->addWidget(view, stretch, across);
        placed = placed || shown;
    }
    // And after the centre group when it ends the stack.
    if (grouped && current == StackGravity::center)
        m_layout->addStretch(1);
    if (m_distribution == StackDistribution::fillEqually) {
        // Equal shares need equal starting sizes: Qt divides the stretch over size hints.
        for (auto* view : m_arranged) {
            auto policy = view->sizePolicy();
            if (horizontal)
                policy.setHorizontalPolicy(QSizePolicy::Ignored);
            else
                policy.setVerticalPolicy(QSizePolicy::Ignored);
            view->setSizePolicy(policy);
        }
    }
}

}
