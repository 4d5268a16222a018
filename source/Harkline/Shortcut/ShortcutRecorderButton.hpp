#pragma once

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Harkline/Shortcut/ShortcutRecorder.hpp"

#include <QKeySequence>
#include <QPointer>
#include <QPushButton>

class QShortcut;

#include <memory>
#include <optional>

namespace harkline {

class NotificationObserver;

// The button with which a user assigns a combination to a shortcut. It shows the
// shortcut's combination; clicked (or space while focused, or its own shortcut
// key) it records: it shows the modifiers held, and the first other key pressed
// with at least one of control, option, shift or command becomes the shortcut's
// hotkey, after which it sends its action (`clicked`). Escape cancels, delete
// clears, a key without modifiers or a combination of another shortcut beeps and
// recording goes on. While recording it is the shortcut center's recorder, which
// suspends every global hotkey; losing the focus or the window's activation ends
// recording. Main thread only.
class ShortcutRecorderButton : public QPushButton, public ShortcutRecorder {
    Q_OBJECT

public:
    enum class TitleStyle {
        label,     // the shortcut's combination, or "Click to record shortcut"
        secondary, // the modifiers held while recording
        tertiary,  // recording with nothing held
        invalid,   // no shortcut: red
    };

    explicit ShortcutRecorderButton(QWidget* parent = nullptr);
    ~ShortcutRecorderButton() override;

    std::shared_ptr<Shortcut> shortcut() const override { return m_shortcut; }
    void setShortcut(std::shared_ptr<Shortcut> shortcut) override;
    bool isRecording() const override { return m_isRecording; }
    void setRecording(bool recording) override;

    virtual QString titleForModifier(KeyboardModifier modifier) const;
    virtual QString titleForKey(KeyboardKey key) const;
    virtual QString titleForHotkey(KeyboardHotkey hotkey) const;

    // The button's own key: starts recording, and cancels it while recording.
    QKeySequence keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const QKeySequence& sequence);

    TitleStyle titleStyle() const { return m_titleStyle; }
    QColor titleColor() const;
    // The object of the notifications this button posts.
    const std::shared_ptr<void>& identity() const { return m_identity; }
    // The button as the center's recorder; shares the identity's (non-owning) count.
    std::shared_ptr<ShortcutRecorder> recorderHandle() { return std::shared_ptr<ShortcutRecorder>(m_identity, this); }
    std::string description() const;

protected:
    virtual void beep();

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool performKeyEquivalent(const QKeyEvent& event);
    void flagsChanged(const QKeyEvent& event);
    bool isKeyEquivalent(const QKeyEvent& event) const;
    void makeFirstResponder();
    void restoreFirstResponder();
    void updateTitle();
    void post(const std::string& name);
    void sendAction();

    std::shared_ptr<NotificationObserver> m_observer;
    std::shared_ptr<Shortcut> m_shortcut;
    std::optional<KeyboardModifier> m_modifier;
    bool m_isRecording = false;
    QPointer<QWidget> m_originalFirstResponder;
    TitleStyle m_titleStyle = TitleStyle::label;
    std::shared_ptr<void> m_identity;
    QKeySequence m_keyEquivalent;
    QShortcut* m_keyEquivalentShortcut = nullptr;
};

}
