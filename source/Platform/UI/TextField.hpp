#pragma once

#include "Platform/UI/Control.hpp"

#include <QColor>
#include <QLineEdit>

namespace platform::ui {

// A one-line text control. An editing session begins with the user's first change:
// "NSControlTextDidBeginEditingNotification" (the field's shared handle as object) is
// posted just before that change lands, so observers still read the old text; it ends
// with Return, Tab or focus loss, posting "NSControlTextDidEndEditingNotification".
// The action goes on Return and when an edited session ends. Text set from code posts
// and sends nothing. Main thread only.
class TextField : public QLineEdit, public Control {
    Q_OBJECT

public:
    explicit TextField(QWidget* parent = nullptr);

    QString stringValue() const override { return text(); }
    void setStringValue(const QString& value) override { setText(value); }
    double doubleValue() const override { return text().toDouble(); }
    void setDoubleValue(double value) override { setText(QString::number(value)); }
    std::any objectValue() const override { return text(); }
    void setObjectValue(std::any value) override;

    QString placeholderString() const { return placeholderText(); }
    void setPlaceholderString(const QString& text) { setPlaceholderText(text); }
    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    bool isBordered() const { return hasFrame(); }
    void setBordered(bool bordered) { setFrame(bordered); }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    QColor textColor() const;
    void setTextColor(const QColor& color);
    bool isEditing() const { return m_editing; }

protected:
    // Called after each change the user makes.
    virtual void textDidChange() { }
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void beginEditing();
    void endEditing();
    bool m_editing = false;
    bool m_selectable = true;
    bool m_drawsBackground = true;
};

}
