#include "Harkline/Shortcut/ShortcutRecorderButton.hpp"

#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Harkline/Shortcut/Shortcut.hpp"
#include "Harkline/Shortcut/ShortcutCenter.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/SystemLog.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>

#include <charconv>

namespace harkline {

namespace {

const KeyboardModifier recordedModifiers = KeyboardModifier::controlKey | KeyboardModifier::optionKey
    | KeyboardModifier::shiftKey | KeyboardModifier::commandKey;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

KeyboardModifier modifierOf(const QKeyEvent& event)
{
    return KeyboardModifier::fromModifierFlags(platform::display::modifierFlagsForQKeyEvent(event));
}

KeyboardKey keyOf(const QKeyEvent& event)
{
    return KeyboardKey(platform::display::macKeyCodeForQKeyEvent(event));
}

}

ShortcutRecorderButton::ShortcutRecorderButton(QWidget* parent)
    : QPushButton(parent)
    , m_observer(NotificationObserver::make(true, nullptr))
    // Not owning: the button lives in its Qt parent; this only names it as a sender.
    , m_identity(static_cast<void*>(this), [](void*) {})
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    updateTitle();
}

ShortcutRecorderButton::~ShortcutRecorderButton()
{
    // The center does not own its recorder: a recording button lets go of it.
    if (!m_isRecording)
        return;
    auto center = ShortcutCenter::defaultInstance();
    if (center->recorder().get() == this)
        center->setRecorder(nullptr);
}

void ShortcutRecorderButton::setShortcut(std::shared_ptr<Shortcut> shortcut)
{
    if (shortcut == m_shortcut)
        return;
    post(shortcutWillChangeNotification);
    auto old = std::exchange(m_shortcut, std::move(shortcut));
    if (old)
        m_observer->remove(std::nullopt, old, nullptr);
    if (m_shortcut) {
        QPointer<ShortcutRecorderButton> button = this;
        m_observer->add(Shortcut::hotkeyDidChangeNotification, m_shortcut, nullptr, [button] {
            if (button)
                button->updateTitle();
        });
    }
    if (m_isRecording)
        setRecording(false);
    else
        updateTitle();
    post(shortcutDidChangeNotification);
}

void ShortcutRecorderButton::setRecording(bool recording)
{
    if (recording == m_isRecording)
        return;
    // Stored first: moving the focus below reaches focusOutEvent, which must see it.
    m_isRecording = recording;
    if (recording)
        makeFirstResponder();
    else
        restoreFirstResponder();
    m_modifier.reset();
    updateTitle();
    auto center = ShortcutCenter::defaultInstance();
    if (recording)
        center->setRecorder(recorderHandle());
    else if (center->recorder().get() == this)
        center->setRecorder(nullptr);
}

QString ShortcutRecorderButton::titleForModifier(KeyboardModifier modifier) const
{
    // The modifiers held so far, waiting for their key: "Ctrl+Shift+".
    auto text = QString::fromStdString(modifier.description());
    return text.isEmpty() ? text : text + QLatin1Char('+');
}

QString ShortcutRecorderButton::titleForKey(KeyboardKey key) const
{
    return QString::fromStdString(key.description());
}

QString ShortcutRecorderButton::titleForHotkey(KeyboardHotkey hotkey) const
{
    return QString::fromStdString(hotkey.description());
}

QColor ShortcutRecorderButton::titleColor() const
{
    // The widget's own palette carries the title colour; the roles derive from the
    // application's palette for buttons.
    auto base = QApplication::palette(this).color(QPalette::ButtonText);
    switch (m_titleStyle) {
    case TitleStyle::label:
        return base;
    case TitleStyle::secondary:
        base.setAlphaF(0.55f);
        return base;
    case TitleStyle::tertiary:
        base.setAlphaF(0.26f);
        return base;
    case TitleStyle::invalid:
        return QColor(255, 59, 48);
    }
    return base;
}

std::string ShortcutRecorderButton::description() const
{
    char address[17] = {};
    auto result = std::to_chars(std::begin(address), std::end(address) - 1, reinterpret_cast<std::uintptr_t>(this), 16);
    *result.ptr = '\0';
    return "<harkline::ShortcutRecorderButton: 0x" + std::string(address) + ">";
}

void ShortcutRecorderButton::beep()
{
    QApplication::beep();
}

bool ShortcutRecorderButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // While recording every key is ours, also those the window binds to actions.
        if (m_isRecording) {
            event->accept();
            return true;
        }
        break;
    case QEvent::WindowDeactivate:
        setRecording(false);
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

void ShortcutRecorderButton::mousePressEvent(QMouseEvent* event)
{
    // No highlight and no action: a click only starts recording.
    event->accept();
    setRecording(true);
}

void ShortcutRecorderButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ShortcutRecorderButton::keyPressEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key())) {
        flagsChanged(*event);
        event->accept();
        return;
    }
    if (performKeyEquivalent(*event)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ShortcutRecorderButton::keyReleaseEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key())) {
        flagsChanged(*event);
        event->accept();
        return;
    }
    // The button never clicks from the keyboard; key presses were handled above.
    if (event->key() == Qt::Key_Space || m_isRecording) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

void ShortcutRecorderButton::focusOutEvent(QFocusEvent* event)
{
    // Menus opening take the focus only for a moment; everything else ends recording.
    if (event->reason() != Qt::PopupFocusReason)
        setRecording(false);
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorderButton::flagsChanged(const QKeyEvent& event)
{
    if (!m_isRecording)
        return;
    auto held = modifierOf(event).intersection(recordedModifiers);
    std::optional<KeyboardModifier> modifier;
    if (!held.isEmpty())
        modifier = held;
    if (modifier == m_modifier)
        return;
    m_modifier = modifier;
    updateTitle();
}

bool ShortcutRecorderButton::performKeyEquivalent(const QKeyEvent& event)
{
    if (!isEnabled())
        return false;
    auto key = keyOf(event);
    bool focused = hasFocus();
    if ((m_isRecording || focused) && !m_modifier && m_shortcut && key == KeyboardKey::deleteKey) {
        m_shortcut->setHotkey(std::nullopt);
        setRecording(false);
        post(hotkeyDidRecordNotification);
        sendAction();
        return true;
    }
    if (m_isRecording && ((!m_modifier && key == KeyboardKey::escape) || isKeyEquivalent(event))) {
        setRecording(false);
        return true;
    }
    if (!m_isRecording && ((focused && !m_modifier && key == KeyboardKey::space) || isKeyEquivalent(event))) {
        setRecording(true);
        return true;
    }
    if (!m_isRecording)
        return false;
    if (!m_modifier) {
        beep();
        return true;
    }
    KeyboardHotkey hotkey(key, *m_modifier);
    for (const auto& other : ShortcutCenter::defaultInstance()->shortcuts()) {
        if (other != m_shortcut && other->hotkey() == hotkey) {
            beep();
            return true;
        }
    }
    if (m_shortcut)
        m_shortcut->setHotkey(hotkey);
    setRecording(false);
    post(hotkeyDidRecordNotification);
    sendAction();
    return true;
}

bool ShortcutRecorderButton::isKeyEquivalent(const QKeyEvent& event) const
{
    if (m_keyEquivalent.isEmpty())
        return false;
    auto combination = m_keyEquivalent[0];
    return combination.key() == event.key()
        && combination.keyboardModifiers() == (event.modifiers() & ~Qt::KeypadModifier);
}

void ShortcutRecorderButton::setKeyEquivalent(const QKeySequence& sequence)
{
    m_keyEquivalent = sequence;
    delete m_keyEquivalentShortcut;
    m_keyEquivalentShortcut = nullptr;
    if (sequence.isEmpty())
        return;
    m_keyEquivalentShortcut = new QShortcut(sequence, this);
    connect(m_keyEquivalentShortcut, &QShortcut::activated, this, [this] {
        if (isEnabled())
            setRecording(!m_isRecording);
    });
}

void ShortcutRecorderButton::makeFirstResponder()
{
    QWidget* current = QApplication::focusWidget();
    if (auto* recorder = dynamic_cast<ShortcutRecorderButton*>(current);
        recorder && recorder != this && recorder->isRecording())
        current = recorder->m_originalFirstResponder;
    if (!m_originalFirstResponder)
        m_originalFirstResponder = current;
    if (current != this)
        setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorderButton::restoreFirstResponder()
{
    if (window() && hasFocus()) {
        if (!m_originalFirstResponder)
            clearFocus(); // the window itself keeps the keyboard
        else if (m_originalFirstResponder != this)
            m_originalFirstResponder->setFocus(Qt::OtherFocusReason);
    }
    m_originalFirstResponder.clear();
}

void ShortcutRecorderButton::updateTitle()
{
    QString title;
    if (!m_shortcut) {
        title = QStringLiteral("INVALID");
        m_titleStyle = TitleStyle::invalid;
    } else if (!m_isRecording) {
        const auto& hotkey = m_shortcut->hotkey();
        title = hotkey && !hotkey->isNone() ? titleForHotkey(*hotkey) : QStringLiteral("Click to record shortcut");
        m_titleStyle = TitleStyle::label;
    } else if (m_modifier) {
        title = titleForModifier(*m_modifier);
        m_titleStyle = TitleStyle::secondary;
    } else {
        const auto& hotkey = m_shortcut->hotkey();
        title = hotkey && !hotkey->isNone() ? titleForHotkey(*hotkey) : QStringLiteral("Record shortcut");
        m_titleStyle = TitleStyle::tertiary;
    }
    if (title.isEmpty())
        platform::foundation::systemLog(description() + " attempted to set empty title, this shouldn't be happening…");
    auto colours = palette();
    colours.setColor(QPalette::ButtonText, titleColor());
    setPalette(colours);
    // A title is never a mnemonic: "&" stays a character.
    setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void ShortcutRecorderButton::post(const std::string& name)
{
    platform::foundation::NotificationCenter::defaultCenter().post(name, m_identity);
}

void ShortcutRecorderButton::sendAction()
{
    emit clicked(false);
}

}
