#include "Platform/UI/Alert.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace platform::ui {

// The message box as the alert's content: a button ends the alert instead of hiding
// the box inside it.
class AlertBox : public QMessageBox {
public:
    explicit AlertBox(Alert* alert) : m_alert(alert)
    {
        setWindowFlags(Qt::Widget);
        setTextFormat(Qt::PlainText);
    }

    // The alert ends through buttonClicked; the box itself never closes.
    void done(int) override { }

protected:
    // The box is shown before the alert window hears of its own showing, and a box
    // without buttons adds a standard one then, which no response belongs to: the
    // alert's own "OK" comes first.
    void showEvent(QShowEvent* event) override
    {
        m_alert->addDefaultButton();
        QMessageBox::showEvent(event);
    }

private:
    Alert* m_alert;
};

std::shared_ptr<Alert> Alert::make()
{
    return Window::make<Alert>(QRect(0, 0, 420, 160), styleMask::titled);
}

Alert::Alert()
    : m_box(new AlertBox(this))
{
    QObject::connect(m_box, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) { clicked(qobject_cast<QPushButton*>(button)); });
    setAlertStyle(m_style);
    setContentView(m_box);
}

QMessageBox* Alert::messageBox() const
{
    return m_box;
}

QString Alert::messageText() const
{
    return m_box->text();
}

void Alert::setMessageText(const QString& text)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_box->setText(text);
}

QString Alert::informativeText() const
{
    return m_box->informativeText();
}

void Alert::setInformativeText(const QString& text)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_box->setInformativeText(text);
    // The box gives its informative label rich text detection of its own.
    for (auto* label : m_box->findChildren<QLabel*>("qt_msgbox_informativelabel"))
        label->setTextFormat(Qt::PlainText);
}

void Alert::setAlertStyle(Style style)
{
    m_style = style;
    switch (style) {
    case Style::warning:
        m_box->setIcon(QMessageBox::Warning);
        break;
    case Style::informational:
        m_box->setIcon(QMessageBox::Information);
        break;
    case Style::critical:
        m_box->setIcon(QMessageBox::Critical);
        break;
    }
}

QPushButton* Alert::addButton(const QString& title)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // AppKit's order: the first button is the default, on the trailing side.
    auto* button = m_box->addButton(title, m_buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (m_buttons.empty())
        m_box->setDefaultButton(button);
    m_buttons.push_back(button);
    return button;
}

void Alert::addDefaultButton()
{
    if (m_buttons.empty())
        addButton("OK");
}

void Alert::showEvent(QShowEvent* event)
{
    addDefaultButton();
    ModalPanel::showEvent(event);
    // Qt may hide a message box after a click; a shown alert shows its box again.
    m_box->show();
    resize(m_box->sizeHint().expandedTo(size()));
    // Grown to its texts: centred again at its real size, unless it hangs from a window.
    if (!sheetParent())
        centerOver(parentWindow().get());
}

void Alert::clicked(QPushButton* button)
{
    auto found = std::find(m_buttons.begin(), m_buttons.end(), button);
    if (found == m_buttons.end())
        return;
    finish(firstButtonReturn + static_cast<ModalResponse>(found - m_buttons.begin()));
}

}
