#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"

#include "Platform/UI/Outlet.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/View.Model.hpp"
#include "Tavro/UI/View/Document/View.Document.Preference.Model.hpp"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform::ui {
class Storyboard;
class TextField;
}

namespace tavro {

class DitherSetting;
class NumericSetting;
class PaletteSetting;
class ResizeSetting;

// The popover of the editor that edits one document's export settings over its model:
// a line describing the document's media, the seven setting controls, "restore:" (the
// current export preferences into the model) and "dismissController:". Built by the
// "document" storyboard under its class name, with a segue "help". It never touches
// the document: whoever presents it makes the model and reads it back. Main thread only.
class DocumentPreferenceViewController : public ModelViewController<DocumentPreferenceViewModel>, public DocumentStoryboardController {
    Q_OBJECT

public:
    // Its placeholder is the description's format.
    platform::ui::Outlet<platform::ui::TextField> sourceInfoTextField { this, "sourceInfoTextField" };
    platform::ui::Outlet<NumericSetting> frameRateSetting { this, "frameRateSetting" };
    platform::ui::Outlet<NumericSetting> speedMultiplierSetting { this, "speedMultiplierSetting" };
    platform::ui::Outlet<NumericSetting> repeatCountSetting { this, "repeatCountSetting" };
    platform::ui::Outlet<NumericSetting> repeatPauseSetting { this, "repeatPauseSetting" };
    platform::ui::Outlet<ResizeSetting> resizeSetting { this, "resizeSetting" };
    platform::ui::Outlet<PaletteSetting> paletteSetting { this, "paletteSetting" };
    platform::ui::Outlet<DitherSetting> ditherSetting { this, "ditherSetting" };

    // The base binds the controls, then the description line and the resize control's
    // placeholder size follow the new model ("--" without one or without source); the
    // line follows its frame rate and speed from then on.
    void setModel(std::shared_ptr<DocumentPreferenceViewModel> model) override;
    void restore(QObject* sender);
    void prepare(const platform::ui::StoryboardSegue& segue, QObject* sender) override;

    // `format` with its "%@" filled in order and its "%n$@" by position from
    // `arguments`; any other '%' sequence, and a placeholder without its argument,
    // stays as written.
    static QString fillPlaceholders(const QString& format, const QStringList& arguments);

protected:
    friend class platform::ui::ViewController;
    DocumentPreferenceViewController();
    void viewDidAppear() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<DocumentPreferenceViewModel>& model) override;

private:
    // The source line: the media's duration and frame rate as the model's frame rate
    // and speed would make them (so it follows an edit while the popover is open), and
    // its size in pixels.
    void describeSource();

    // The model's frame rate and speed when it was assigned, which the source facts
    // describe.
    double m_openingFrameRate = 0;
    double m_openingSpeed = 1;
};

// Adds the settings popover's scene, and the help popover it opens, to the "document"
// storyboard.
void addDocumentPreferenceScenes(platform::ui::Storyboard& storyboard);

}
