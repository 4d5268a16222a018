#include "Platform/UI/SegmentedControl.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace platform::ui {

SegmentedControl::SegmentedControl(QWidget* parent)
    : ControlWidget(parent)
    , m_group(new QButtonGroup(this))
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Our own note of the selection first, so the action reads the new segment.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == m_selected)
            return;
        m_selected = id;
        Q_EMIT selectedSegmentChanged();
    });
    sendsActionOnUserChange(*this, m_group);
}

void SegmentedControl::setSegmentCount(int count)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    count = std::max(count, 0);
    if (m_selected >= count)
        setSelectedSegment(-1);
    while (m_segmentCount > count) {
        --m_segmentCount;
        auto* button = m_group->button(m_segmentCount);
        m_group->removeButton(button);
        delete button;
    }
    while (m_segmentCount < count) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_group->addButton(button, m_segmentCount);
        m_layout->addWidget(button);
        ++m_segmentCount;
    }
    updateGeometry();
}

QToolButton* SegmentedControl::segmentButton(int segment) const
{
    return segment >= 0 && segment < m_segmentCount ? static_cast<QToolButton*>(m_group->button(segment)) : nullptr;
}

QString SegmentedControl::label(int segment) const
{
    auto* button = segmentButton(segment);
    return button ? button->text() : QString();
}

void SegmentedControl::setLabel(const QString& label, int segment)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (auto* button = segmentButton(segment)) {
        button->setText(label);
        updateGeometry();
    }
}

int SegmentedControl::selectedSegment() const
{
    return m_selected;
}

void SegmentedControl::setSelectedSegment(int segment)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (segment < 0 || segment >= m_segmentCount)
        segment = -1;
    if (segment == m_selected)
        return;
    if (auto* button = segmentButton(segment)) {
        button->setChecked(true);
    } else if (auto* checked = m_group->checkedButton()) {
        // An exclusive group keeps one button checked; none is allowed from code.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_selected = segment;
    Q_EMIT selectedSegmentChanged();
}

void SegmentedControl::setObjectValue(std::any value)
{
    auto number = numberIn(value);
    setSelectedSegment(number ? static_cast<int>(*number) : -1);
}

}
