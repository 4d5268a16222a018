#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Platform/Reactive/Disposable.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/StoryboardSegue.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.hpp"
#include "Tavro/UI/Component/Component.Slider.hpp"
#include "Tavro/UI/Component/Component.Stepper.hpp"
#include "Tavro/UI/Component/Component.TextField.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"
#include "Tavro/UI/View/Setting/View.Setting.URL.hpp"
#include "Tavro/UI/View/View.Help.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro::settingRows {

namespace {

QGridLayout* captionGrid(QWidget* setting)
{
    auto* grid = new QGridLayout(setting);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

// A column of controls whose rows get captions beside them: the column spans the
// caption rows, and the captions take the rows' heights and the column's spacing.
platform::ui::StackView* captionedColumn(QWidget* parent)
{
    auto* stack = new platform::ui::StackView(parent);
    stack->setOrientation(platform::ui::StackOrientation::vertical);
    // Controls start at the caption column's edge, however narrow.
    stack->setAlignment(platform::ui::StackAlignment::leading);
    return stack;
}

// Keeps `caption` hidden exactly while `control` is, for as long as the caption lives.
void hideWith(QWidget* caption, QWidget* control)
{
    auto following = followHidden(caption, control);
    QObject::connect(caption, &QObject::destroyed, [following] { following->dispose(); });
}

}

NumericSetting* numeric(Range range, QWidget* parent)
{
    auto* setting = new NumericSetting(parent);
    auto* row = new QHBoxLayout(setting);
    row->setContentsMargins(0, 0, 0, 0);
    auto* field = new StepperTextField(setting);
    field->setFixedWidth(56);
    platform::ui::Stepper* stepper = range.infinite ? new InfiniteStepper(setting) : new platform::ui::Stepper(setting);
    stepper->setMinValue(range.minimum);
    stepper->setMaxValue(range.maximum);
    stepper->setIncrement(range.increment);
    stepper->setValueWraps(false);
    Slider* slider = range.infinite ? Slider::make<InfiniteSlider>(setting) : Slider::make(setting);
    slider->setMinValue(range.minimum);
    slider->setMaxValue(range.maximum);
    slider->setMinimumWidth(120);
    row->addWidget(field);
    row->addWidget(stepper);
    row->addWidget(slider);
    return setting;
}

SettingLabel* captionFor(const QString& text, QWidget* control, QWidget* parent)
{
    auto* label = new SettingLabel(parent);
    label->setText(text);
    label->setAlignment(captionAlignment);
    label->setMinimumHeight(control->sizeHint().height());
    return label;
}

NumericSetting* numericRow(QGridLayout* grid, int& line, const QString& text, Range range)
{
    auto* setting = numeric(range);
    auto* label = captionFor(text, setting);
    grid->addWidget(label, line, 0, captionAlignment);
    setting->labelOutlet.connect(label);
    grid->addWidget(setting, line++, 1);
    return setting;
}

CaptureRows captureRows(QGridLayout* grid, int& line)
{
    CaptureRows rows {};
    rows.countdown = numericRow(grid, line, QObject::tr("Countdown:"), { 0, 10, 1 });
    auto* switches = new QVBoxLayout;
    auto check = [&](const QString& text) {
        auto* box = new BooleanSetting;
        box->setText(text);
        switches->addWidget(box);
        return box;
    };
    rows.cursor = check(QObject::tr("Cursor"));
    rows.mouseInteractions = check(QObject::tr("Clicks"));
    rows.keyboardInteractions = check(QObject::tr("Keystrokes"));
    rows.desktopBackground = check(QObject::tr("Desktop background"));
    rows.windowShadow = check(QObject::tr("Window shadow"));
    // Beside the first switch, not centred on the whole column of them.
    rows.captureLabel = captionFor(QObject::tr("Capture:"), rows.cursor);
    grid->addWidget(rows.captureLabel, line, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addLayout(switches, line++, 1);
    rows.duration = numericRow(grid, line, QObject::tr("Duration:"), { 1, 600, 1, true });
    return rows;
}

ResizeSetting* resizeControl(SettingLabel*& sizeCaption)
{
    constexpr int sideWidth = 72;
    auto* setting = new ResizeSetting;
    auto* grid = captionGrid(setting);
    auto* stack = captionedColumn(setting);
    auto* mode = PopUpButton::make(stack);
    stack->addArrangedSubview(mode);
    auto* scale = numeric({ 0.25, 2, 0.25 }, stack);
    stack->addArrangedSubview(scale);
    auto* sizes = new platform::ui::StackView(stack);
    for (int index = 0; index < 2; ++index) {
        auto* field = new platform::ui::TextField(sizes);
        field->setFixedWidth(sideWidth);
        sizes->addArrangedSubview(field);
    }
    stack->addArrangedSubview(sizes);
    grid->setVerticalSpacing(stack->spacing());
    sizeCaption = captionFor(QObject::tr("Size:"), mode);
    auto* scaleCaption = captionFor(QObject::tr("Scale:"), scale, setting);
    hideWith(scaleCaption, scale);
    // The row of the two fields keeps its height in the caption column.
    auto* fieldsCaption = new QWidget(setting);
    fieldsCaption->setMinimumHeight(sizes->sizeHint().height());
    hideWith(fieldsCaption, sizes);
    // "Width" and "Height" under their fields, as wide as the fields.
    auto* names = new QWidget(setting);
    auto* namesRow = new QHBoxLayout(names);
    namesRow->setContentsMargins(0, 0, 0, 0);
    namesRow->setSpacing(sizes->spacing());
    for (const auto& text : { QObject::tr("Width"), QObject::tr("Height") }) {
        auto* name = new QLabel(text, names);
        name->setFixedWidth(sideWidth);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto font = name->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        name->setFont(font);
        namesRow->addWidget(name);
    }
    namesRow->addStretch();
    hideWith(names, sizes);
    grid->addWidget(sizeCaption, 0, 0, captionAlignment);
    grid->addWidget(scaleCaption, 1, 0, captionAlignment);
    grid->addWidget(fieldsCaption, 2, 0);
    grid->addWidget(stack, 0, 1, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(names, 3, 1);
    grid->addWidget(new QCheckBox(QObject::tr("Only HiDPI"), setting), 4, 1);
    grid->setColumnStretch(1, 1);
    return setting;
}

PaletteSetting* paletteControl()
{
    auto* setting = new PaletteSetting;
    auto* grid = captionGrid(setting);
    auto* stack = new platform::ui::StackView(setting);
    stack->addArrangedSubview(numeric({ 4, 256, 4 }, stack));
    stack->addArrangedSubview(new QLabel(QObject::tr("colors"), stack));
    auto* global = new QRadioButton(QObject::tr("Global"), setting);
    auto* local = new QRadioButton(QObject::tr("Local"), setting);
    setting->modeGlobalButton.connect(global);
    setting->modeLocalButton.connect(local);
    auto* countLabel = captionFor(QObject::tr("Colors:"), stack);
    auto* modeLabel = captionFor(QObject::tr("Palette:"), global);
    setting->colorCountLabel.connect(countLabel);
    setting->modeLabel.connect(modeLabel);
    grid->addWidget(countLabel, 0, 0, captionAlignment);
    grid->addWidget(stack, 0, 1);
    grid->addWidget(modeLabel, 1, 0, captionAlignment);
    grid->addWidget(global, 1, 1);
    grid->addWidget(local, 2, 1);
    grid->setColumnStretch(1, 1);
    return setting;
}

DitherSetting* ditherControl()
{
    auto* setting = new DitherSetting;
    auto* grid = captionGrid(setting);
    auto* stack = captionedColumn(setting);
    auto* algorithmPopUp = PopUpButton::make(stack);
    stack->addArrangedSubview(algorithmPopUp);
    auto* scale = numeric({ 1, 5, 1 }, stack);
    stack->addArrangedSubview(scale);
    grid->setVerticalSpacing(stack->spacing());
    auto* algorithm = captionFor(QObject::tr("Dither:"), algorithmPopUp);
    auto* bayer = captionFor(QObject::tr("Bayer scale:"), scale);
    setting->algorithmLabel.connect(algorithm);
    setting->bayerScaleLabel.connect(bayer);
    grid->addWidget(algorithm, 0, 0, captionAlignment);
    grid->addWidget(bayer, 1, 0, captionAlignment);
    grid->addWidget(stack, 0, 1, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    return setting;
}

ExportControls exportControls(QWidget* view, QGridLayout* grid, int& line)
{
    SettingLabel* sizeLabel = nullptr;
    ExportControls controls { resizeControl(sizeLabel), paletteControl(), ditherControl() };
    controls.resize->labelOutlet.connect(sizeLabel);
    std::vector<QGridLayout*> grids { grid };
    for (QWidget* setting : { static_cast<QWidget*>(controls.resize), static_cast<QWidget*>(controls.palette), static_cast<QWidget*>(controls.dither) }) {
        grid->addWidget(setting, line++, 0, 1, 2);
        grids.push_back(qobject_cast<QGridLayout*>(setting->layout()));
    }
    grid->setColumnStretch(1, 1);
    alignCaptionColumns(view, grids);
    return controls;
}

ExportRows exportRows(QWidget* view, QGridLayout* grid, int& line)
{
    ExportRows rows {};
    rows.frameRate = numericRow(grid, line, QObject::tr("Frame rate:"), { 1, 60, 0.5 });
    rows.speedMultiplier = numericRow(grid, line, QObject::tr("Speed:"), { 0.1, 10, 0.1 });
    rows.repeatCount = numericRow(grid, line, QObject::tr("Repeat:"), { 0, 10, 1, true });
    rows.repeatPause = numericRow(grid, line, QObject::tr("Pause:"), { 0, 10, 0.5 });
    rows.controls = exportControls(view, grid, line);
    return rows;
}

void alignCaptionColumns(QWidget* view, const std::vector<QGridLayout*>& grids)
{
    int width = 0;
    for (auto* grid : grids) {
        for (int index = 0; index < grid->count(); ++index) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            // Captions only: the settings that span both columns bring their own.
            if (column == 0 && columns == 1 && grid->itemAt(index)->widget())
                width = std::max(width, grid->itemAt(index)->widget()->sizeHint().width());
        }
    }
    const int gap = view->style()->layoutSpacing(QSizePolicy::Label, QSizePolicy::DefaultType, Qt::Horizontal);
    for (auto* grid : grids) {
        grid->setColumnMinimumWidth(0, width);
        grid->setHorizontalSpacing(gap > 0 ? gap : 6);
    }
}

namespace {

platform::ui::Button* rowButton(const QString& name, const QString& text)
{
    auto* made = new platform::ui::Button;
    made->setObjectName(name);
    made->setText(text);
    return made;
}

// Each button asks the controller (while it lives) for its action.
void connectActions(const std::shared_ptr<platform::ui::ViewController>& controller, std::vector<std::pair<platform::ui::Button*, QString>> actions)
{
    std::weak_ptr<platform::ui::ViewController> weak = controller;
    for (auto [sender, action] : actions) {
        QObject::connect(sender, &QPushButton::clicked, controller.get(), [weak, sender, action] {
            if (auto held = weak.lock())
                held->tryToPerform(action, sender);
        });
    }
}

}

PopoverButtons popoverButtons(const std::shared_ptr<platform::ui::ViewController>& controller)
{
    PopoverButtons buttons { new QHBoxLayout, rowButton(QStringLiteral("help"), QStringLiteral("?")),
        rowButton(QStringLiteral("restore"), QObject::tr("Restore")), rowButton(QStringLiteral("done"), QObject::tr("Done")) };
    buttons.row->addWidget(buttons.help);
    buttons.row->addStretch();
    buttons.row->addWidget(buttons.restore);
    buttons.row->addWidget(buttons.done);
    controller->connectSegue(buttons.help, QStringLiteral("help"));
    connectActions(controller, { { buttons.restore, QStringLiteral("restore:") }, { buttons.done, QStringLiteral("dismissController:") } });
    return buttons;
}

PaneButtons paneButtons(const std::shared_ptr<platform::ui::ViewController>& controller)
{
    PaneButtons buttons { new QHBoxLayout, rowButton(QStringLiteral("help"), QStringLiteral("?")),
        rowButton(QStringLiteral("restore"), QObject::tr("Restore Defaults")) };
    buttons.row->addWidget(buttons.help);
    buttons.row->addStretch();
    buttons.row->addWidget(buttons.restore);
    controller->connectSegue(buttons.help, QStringLiteral("help"));
    connectActions(controller, { { buttons.restore, QStringLiteral("restore:") } });
    return buttons;
}

void restFocusOnView(QWidget* view)
{
    if (auto* focused = view->window()->focusWidget(); focused && focused != view)
        focused->clearFocus();
    view->setFocusPolicy(Qt::ClickFocus);
    view->setFocus(Qt::OtherFocusReason);
}

void prepareSettingsHelp(const platform::ui::StoryboardSegue& segue)
{
    if (auto help = std::dynamic_pointer_cast<HelpViewController>(segue.destination)) {
        help->setRepresentedObject(std::make_shared<const MarkdownSet>(std::vector<std::shared_ptr<const MarkdownText>> {
            std::make_shared<const Markdown>(Markdown::Case::preferenceCapture),
            std::make_shared<const Markdown>(Markdown::Case::preferenceExport),
            std::make_shared<const Markdown>(Markdown::Case::preferenceTips),
        }));
    }
}

}
