// Before any Qt header: the reactive headers name variables "signals", a Qt keyword macro.
#include "Platform/Reactive/ControlEvents.hpp"

#include "Platform/UI/TextField.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/SharedHandle.hpp"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace platform::ui {

namespace {

// Whether the key, given to an editable field, may change its text.
bool mayEdit(QKeyEvent* event)
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
        QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
    };
    for (auto key : editing) {
        if (event->matches(key))
            return true;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    auto text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

}

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
    , Control(this)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    QObject::connect(this, &QLineEdit::textEdited, this, [this] {
        // A change no key announced (a paste from the context menu) still begins a session.
        beginEditing();
        platform::foundation::NotificationCenter::defaultCenter().post("NSControlTextDidChangeNotification", sharedHandle(this));
        textDidChange();
    });
    QObject::connect(this, &QLineEdit::returnPressed, this, [this] {
        if (!m_editing)
            sendAction(action(), target());
    });
    QObject::connect(this, &QLineEdit::editingFinished, this, [this] {
        if (m_editing)
            endEditing();
    });
}

void TextField::beginEditing()
{
    if (m_editing)
        return;
    m_editing = true;
    platform::foundation::NotificationCenter::defaultCenter().post(platform::reactive::controlTextDidBeginEditingNotification, sharedHandle(this));
}

void TextField::endEditing()
{
    m_editing = false;
    platform::foundation::NotificationCenter::defaultCenter().post(platform::reactive::controlTextDidEndEditingNotification, sharedHandle(this));
    sendAction(action(), target());
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && mayEdit(event))
        beginEditing();
    QLineEdit::keyPressEvent(event);
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    if (!isReadOnly() && !event->commitString().isEmpty())
        beginEditing();
    QLineEdit::inputMethodEvent(event);
}

void TextField::dropEvent(QDropEvent* event)
{
    if (!isReadOnly())
        beginEditing();
    QLineEdit::dropEvent(event);
}

void TextField::setObjectValue(std::any value)
{
    if (auto* text = std::any_cast<QString>(&value))
        setText(*text);
    else if (auto* number = std::any_cast<double>(&value))
        setText(QString::number(*number));
    else if (auto* number = std::any_cast<int>(&value))
        setText(QString::number(*number));
    else
        setText({});
}

void TextField::setEditable(bool editable)
{
    setReadOnly(!editable);
    if (!editable && !m_selectable)
        setFocusPolicy(Qt::NoFocus);
    else
        setFocusPolicy(Qt::StrongFocus);
}

void TextField::setSelectable(bool selectable)
{
    m_selectable = selectable;
    setEditable(isEditable());
}

void TextField::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    auto colors = palette();
    colors.setColor(QPalette::Base, draws ? QPalette().color(QPalette::Base) : QColor(Qt::transparent));
    setPalette(colors);
}

QColor TextField::textColor() const
{
    return palette().color(QPalette::Text);
}

void TextField::setTextColor(const QColor& color)
{
    auto colors = palette();
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

}
