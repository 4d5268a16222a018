// The program Tavro 2: the application object runs the launch; main only prepares
// what it needs and ends the process.
#include "Media/MediaMain.hpp"
#include "Platform/UI/Application.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Application.Menu.hpp"
#include "Tavro/Application/Application.hpp"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    bool onX11 = !platform || !*platform || std::string_view(platform).starts_with("xcb");
    if (onX11 && (!display || !*display)) {
        std::fputs("Tavro 2 needs an X11 display: DISPLAY is not set.\n", stderr);
        return 1;
    }
    media::MediaMain::main();
    platform::ui::Application::makeApplication(argc, argv);
    // Window titles and untitled windows carry the program's name, not the binary's.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavro 2"));
    tavro::registerResources();
    // The nibs come with the storyboards.
    tavro::registerStoryboards();
    platform::ui::Application::shared().setMainMenu(tavro::loadMainMenu());
    int code = platform::ui::Application::run<tavro::Application>(argc, argv);
    // Queues, clocks and the network thread still run: no static destructor may meet them.
    platform::ui::Application::quickExit(code);
}
