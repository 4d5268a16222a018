#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.hpp"

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// What the library shows while it holds no item: where recordings appear, the two
// shortcuts that start one, and that files can be dropped on the import panel. The
// library controller builds it the first time the library is empty and keeps it; the
// controller adds no content and reads no setting. Main thread only.
class LibraryInstructionViewController : public ViewController, public LibraryStoryboardController {
    Q_OBJECT

protected:
    friend class platform::ui::ViewController;
    LibraryInstructionViewController() = default;
};

// Adds the instruction's scene to the "library" storyboard.
void addLibraryInstructionScenes(platform::ui::Storyboard& storyboard);

}
