#include "Tavro/UI/View/View.OutputDirectory.hpp"

#include "Platform/UI/Storyboard.hpp"

#include <QDialogButtonBox>
#include <QEvent>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro {

void OutputDirectoryWindowController::loadWindow()
{
    using namespace platform::ui::styleMask;
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 420, 120), titled | closable);
    window->setTitle(QObject::tr("Output Folder"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* message = new QLabel(QObject::tr("Choose the folder where Tavro 2 saves your exports."));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* buttons = new QDialogButtonBox;
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(m_okButton, &QPushButton::clicked, this, [this] { end(platform::ui::modalResponse::OK); });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { end(platform::ui::modalResponse::cancel); });
    window->setContentView(content);
    window->installEventFilter(this);
    setWindow(std::move(window));
}

bool OutputDirectoryWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && isWindowLoaded() && watched == window().get()) {
        auto shown = window();
        QRect area;
        if (auto parent = shown->parentWindow())
            area = parent->geometry();
        else if (auto* screen = shown->screen())
            area = screen->availableGeometry();
        if (area.isValid()) {
            QRect frame = shown->frameGeometry();
            frame.moveCenter(area.center());
            shown->move(frame.topLeft());
        }
    }
    return WindowController::eventFilter(watched, event);
}

void OutputDirectoryWindowController::end(platform::ui::ModalResponse response)
{
    auto& application = platform::ui::Application::shared();
    auto shown = window();
    if (shown && application.modalWindow() == shown)
        application.stopModal(response);
    else
        close();
}

void addOutputDirectoryScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("OutputDirectoryWindowController",
        [](platform::ui::Storyboard&) {
            auto controller = platform::ui::WindowController::make<OutputDirectoryWindowController>();
            // A scene comes with its window, so a singlet is found through it at once.
            controller->window();
            return controller;
        });
}

}
