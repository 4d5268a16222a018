#pragma once

#include <QString>
#include <Qt>

#include <memory>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QWidget;

namespace platform::ui {
class Button;
class ViewController;
struct StoryboardSegue;
}

namespace tavro {

class BooleanSetting;
class DitherSetting;
class NumericSetting;
class PaletteSetting;
class ResizeSetting;
class SettingLabel;

// The rows that the settings popovers and panes build in code: each setting control
// with the views its wiring looks for, and the captions beside them. Every builder
// returns a control that is not yet woken (the scene's awakening wires it). Main
// thread only.
namespace settingRows {

struct Range {
    double minimum;
    double maximum;
    double increment;
    // The slider's and stepper's top means no limit.
    bool infinite = false;
};

// Every caption sits in the first column, right-aligned, on the row of its control
// and centred on it, at least as tall as that control: the caption's baseline then
// meets the control's text. A setting of several rows lays out its own captions in
// a grid of the same columns.
constexpr Qt::Alignment captionAlignment = Qt::AlignRight | Qt::AlignVCenter;

// A number's three views: field, stepper and slider, over `range`.
NumericSetting* numeric(Range range, QWidget* parent = nullptr);

// A caption for `control`, as tall as it. A caption that follows its control's hidden
// flag before it is laid out needs its parent here: shown without one, it would be a
// window of its own.
SettingLabel* captionFor(const QString& text, QWidget* control, QWidget* parent = nullptr);

// A numeric setting with its caption (its label) on row `line` of `grid`; `line` moves on.
NumericSetting* numericRow(QGridLayout* grid, int& line, const QString& text, Range range);

// The defaults of every recording as rows of `grid` from row `line` on (which moves
// on): the countdown (0 to 10 s), one caption beside the five capture switches
// (cursor, clicks, keystrokes, desktop background, window shadow), and the longest
// duration (from 1 s, the top meaning no limit). The switches' own label outlets stay
// empty: the one caption is bound to all five at once.
struct CaptureRows {
    NumericSetting* countdown;
    SettingLabel* captureLabel;
    BooleanSetting* cursor;
    BooleanSetting* mouseInteractions;
    BooleanSetting* keyboardInteractions;
    BooleanSetting* desktopBackground;
    BooleanSetting* windowShadow;
    NumericSetting* duration;
};
CaptureRows captureRows(QGridLayout* grid, int& line);

// The export size with its own captions in a grid; `sizeCaption` is the mode's caption,
// for the control's label outlet.
ResizeSetting* resizeControl(SettingLabel*& sizeCaption);
// The colour count and the palette mode, their captions connected. The control sets
// its own colour-count step at wiring.
PaletteSetting* paletteControl();
// The dither algorithm and Bayer scale, their captions connected.
DitherSetting* ditherControl();

// The three export controls of several rows, each spanning both columns of `grid` from
// row `line` on (which moves on), their captions connected; the caption columns of
// `grid` and of theirs are then lined up (`alignCaptionColumns`).
struct ExportControls {
    ResizeSetting* resize;
    PaletteSetting* palette;
    DitherSetting* dither;
};
ExportControls exportControls(QWidget* view, QGridLayout* grid, int& line);

// The numbers of a GIF export (frame rate, speed, repeat count and pause, with the
// ranges every settings view gives them) as rows of `grid` from row `line` on, then
// the three export controls (`exportControls`).
struct ExportRows {
    NumericSetting* frameRate;
    NumericSetting* speedMultiplier;
    NumericSetting* repeatCount;
    NumericSetting* repeatPause;
    ExportControls controls;
};
ExportRows exportRows(QWidget* view, QGridLayout* grid, int& line);

// The caption column of `view`'s grid and of the settings with grids of their own is
// one width, and the gap after it one size, so all captions and controls line up.
void alignCaptionColumns(QWidget* view, const std::vector<QGridLayout*>& grids);

// A popover's closing row: "?" performs the segue "help", then, at the far side,
// "Restore" and "Done" ask `controller` for "restore:" and "dismissController:". The
// buttons are named "help", "restore" and "done".
struct PopoverButtons {
    QHBoxLayout* row;
    platform::ui::Button* help;
    platform::ui::Button* restore;
    platform::ui::Button* done;
};
PopoverButtons popoverButtons(const std::shared_ptr<platform::ui::ViewController>& controller);

// A preference pane's closing row: "?" performs the segue "help", then, at the far
// side, "Restore Defaults" asks `controller` for "restore:". Named "help" and "restore".
struct PaneButtons {
    QHBoxLayout* row;
    platform::ui::Button* help;
    platform::ui::Button* restore;
};
PaneButtons paneButtons(const std::shared_ptr<platform::ui::ViewController>& controller);

// As a settings popover appears no field is being edited: the focus rests on its view
// itself, so the window's activation has no control to hand it to either.
void restFocusOnView(QWidget* view);

// A help popover of the settings (a HelpViewController destination) shows the capture,
// export and tips texts, in that order; other destinations are left alone.
void prepareSettingsHelp(const platform::ui::StoryboardSegue& segue);

}

}
