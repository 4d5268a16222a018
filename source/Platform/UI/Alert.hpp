#pragma once

#include "Platform/UI/ModalPanel.hpp"

#include <QString>

#include <vector>

class QMessageBox;
class QPushButton;

namespace platform::ui {

// A message with buttons, in one of our windows so that it runs modally or as a sheet
// like any other panel. Its texts are always plain: informative texts carry error
// descriptions from servers and files. Buttons answer 1000, 1001, … in the order
// added; without any, one "OK" answers 1000. Main thread only.
class Alert : public ModalPanel {
    Q_OBJECT

public:
    enum class Style { warning, informational, critical };
    static constexpr ModalResponse firstButtonReturn = 1000;

    static std::shared_ptr<Alert> make();

    QString messageText() const;
    void setMessageText(const QString& text);
    QString informativeText() const;
    void setInformativeText(const QString& text);
    Style alertStyle() const { return m_style; }
    void setAlertStyle(Style style);
    QPushButton* addButton(const QString& title);
    std::vector<QPushButton*> buttons() const { return m_buttons; }

    // The box itself, for tests and screenshots.
    QMessageBox* messageBox() const;

protected:
    friend class Window; // Window::make builds it
    Alert();
    void showEvent(QShowEvent* event) override;

private:
    friend class AlertBox;
    void clicked(QPushButton* button);
    // "OK" when no button was added.
    void addDefaultButton();

    class AlertBox* m_box;
    Style m_style = Style::warning;
    std::vector<QPushButton*> m_buttons;
};

}
