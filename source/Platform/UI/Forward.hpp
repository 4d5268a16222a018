#pragma once

namespace platform::ui {

class Application;
class Nib;
class Storyboard;
class ViewController;
class Window;
class WindowController;
struct StoryboardSegue;
struct WindowDelegate;

}
