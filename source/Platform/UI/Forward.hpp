#pragma once

namespace platform::ui {

class Application;
class Menu;
class MenuItem;
class Nib;
class Popover;
class Responder;
class Storyboard;
class ViewController;
class Window;
class WindowController;
struct StoryboardSegue;
struct WindowDelegate;

}
