#pragma once

namespace platform::ui {

class Application;
class Menu;
class MenuItem;
class Nib;
class Popover;
class Responder;
class Storyboard;
class Toolbar;
class ViewController;
class Window;
class WindowController;
struct StoryboardSegue;
struct WindowDelegate;

}
