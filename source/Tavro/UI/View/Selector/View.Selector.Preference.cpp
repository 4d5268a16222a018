#include "Tavro/UI/View/Selector/View.Selector.Preference.hpp"

#include "Internal/Preference.Clearable.hpp"
#include "Media/Writer/Writer.GIF.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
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

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <QStyle>

#include <algorithm>
#include <limits>
#include <vector>

namespace tavro {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Range {
    double minimum;
    double maximum;
    double increment;
    // The slider's and stepper's top means no limit.
    bool infinite = false;
};

// A number's three views: field, stepper and slider, over `range`.
NumericSetting* numeric(Range range, QWidget* parent = nullptr)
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

// Every caption sits in the first column, right-aligned, on the row of its control
// and centred on it, at least as tall as that control: the caption's baseline then
// meets the control's text. A setting of several rows lays out its own captions in
// a grid of the same columns.
constexpr Qt::Alignment captionAlignment = Qt::AlignRight | Qt::AlignVCenter;

SettingLabel* captionFor(const QString& text, QWidget* control)
{
    auto* label = new SettingLabel;
    label->setText(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumHeight(control->sizeHint().height());
    return label;
}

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
    auto* scaleCaption = captionFor(QObject::tr("Scale:"), scale);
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

// The caption column of the popover and of the settings with grids of their own is
// one width, and the gap after it one size, so all captions and controls line up.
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

std::shared_ptr<QObject> makePreferencePopover()
{
    auto controller = platform::ui::ViewController::make<ScreenSelectorPreferenceViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    int line = 0;
    auto numericRow = [&](const QString& text, Range range) {
        auto* setting = numeric(range);
        auto* label = captionFor(text, setting);
        grid->addWidget(label, line, 0, captionAlignment);
        setting->labelOutlet.connect(label);
        grid->addWidget(setting, line++, 1);
        return setting;
    };
    controller->countdownSetting.connect(numericRow(QObject::tr("Countdown:"), { 0, 10, 1 }));
    auto* switches = new QVBoxLayout;
    auto check = [&](const QString& text) {
        auto* box = new BooleanSetting;
        box->setText(text);
        switches->addWidget(box);
        return box;
    };
    auto* cursor = check(QObject::tr("Cursor"));
    // Beside the first switch, not centred on the whole column of them.
    auto* captureLabel = captionFor(QObject::tr("Capture:"), cursor);
    grid->addWidget(captureLabel, line, 0, Qt::AlignRight | Qt::AlignTop);
    controller->captureLabel.connect(captureLabel);
    controller->cursorSetting.connect(cursor);
    controller->interactionsMouseSetting.connect(check(QObject::tr("Clicks")));
    controller->interactionsKeyboardSetting.connect(check(QObject::tr("Keystrokes")));
    controller->desktopBackgroundSetting.connect(check(QObject::tr("Desktop background")));
    controller->windowShadowSetting.connect(check(QObject::tr("Window shadow")));
    grid->addLayout(switches, line++, 1);
    controller->durationSetting.connect(numericRow(QObject::tr("Duration:"), { 1, 600, 1, true }));
    int const frameRateLine = line;
    controller->frameRateSetting.connect(numericRow(QObject::tr("Frame rate:"), { 1, 60, 0.5 }));
    auto* frameRateNote = new QLabel(QObject::tr("GIFs play at up to 50 fps"));
    frameRateNote->setHidden(true);
    grid->addWidget(frameRateNote, frameRateLine, 2, Qt::AlignLeft | Qt::AlignVCenter);
    controller->frameRateNote.connect(frameRateNote);
    controller->speedMultiplierSetting.connect(numericRow(QObject::tr("Speed:"), { 0.1, 10, 0.1 }));
    controller->repeatCountSetting.connect(numericRow(QObject::tr("Repeat:"), { 0, 10, 1, true }));
    controller->repeatPauseSetting.connect(numericRow(QObject::tr("Pause:"), { 0, 10, 0.5 }));
    SettingLabel* sizeLabel = nullptr;
    auto* resize = resizeControl(sizeLabel);
    resize->labelOutlet.connect(sizeLabel);
    grid->addWidget(resize, line++, 0, 1, 2);
    controller->resizeSetting.connect(resize);
    auto* palette = paletteControl();
    grid->addWidget(palette, line++, 0, 1, 2);
    controller->paletteSetting.connect(palette);
    auto* dither = ditherControl();
    grid->addWidget(dither, line++, 0, 1, 2);
    controller->ditherSetting.connect(dither);
    grid->setColumnStretch(1, 1);
    std::vector<QGridLayout*> grids { grid };
    for (QWidget* setting : { static_cast<QWidget*>(resize), static_cast<QWidget*>(palette), static_cast<QWidget*>(dither) })
        grids.push_back(qobject_cast<QGridLayout*>(setting->layout()));
    alignCaptionColumns(view, grids);

    auto* buttons = new QHBoxLayout;
    auto* help = new platform::ui::Button;
    help->setText(QStringLiteral("?"));
    auto* restore = new platform::ui::Button;
    restore->setText(QObject::tr("Restore"));
    auto* done = new platform::ui::Button;
    done->setText(QObject::tr("Done"));
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(done);
    column->addLayout(buttons);
    controller->connectSegue(help, QStringLiteral("help"));
    std::weak_ptr<platform::ui::ViewController> weak = controller;
    QObject::connect(restore, &QPushButton::clicked, controller.get(), [weak, restore] {
        if (auto held = weak.lock())
            held->tryToPerform(QStringLiteral("restore:"), restore);
    });
    QObject::connect(done, &QPushButton::clicked, controller.get(), [weak, done] {
        if (auto held = weak.lock())
            held->tryToPerform(QStringLiteral("dismissController:"), done);
    });
    controller->setView(view);
    return controller;
}

}

std::shared_ptr<ScreenSelectorPreferenceViewModel> ScreenSelectorPreferenceViewModel::make()
{
    return std::shared_ptr<ScreenSelectorPreferenceViewModel>(new ScreenSelectorPreferenceViewModel);
}

ScreenSelectorPreferenceViewModel::ScreenSelectorPreferenceViewModel()
    : cursor(Preferences::capture().cursor)
    , mouseInteractions(Preferences::capture().mouseInteractions)
    , keyboardInteractions(Preferences::capture().keyboardInteractions)
    , desktopBackground(Preferences::capture().desktopBackground)
    , windowShadow(Preferences::capture().windowShadow)
    , frameRate(Preferences::exportGroup().frameRate)
    , speedMultiplier(Preferences::exportGroup().speedMultiplier)
    , repeatCount(Preferences::exportGroup().repeatCount)
    , repeatPause(Preferences::exportGroup().repeatPause)
    , resize(Preferences::exportGroup().size)
    , palette(Preferences::exportGroup().palette)
    , dither(Preferences::exportGroup().dither)
    , countdown(Preferences::capture().countdown)
    , duration(Preferences::capture().duration)
{
}

void ScreenSelectorPreferenceViewModel::restore()
{
    using internal::Clearable;
    const std::vector<std::shared_ptr<Clearable>> clearables {
        Clearable::of(cursor),
        Clearable::of(mouseInteractions),
        Clearable::of(keyboardInteractions),
        Clearable::of(desktopBackground),
        Clearable::of(windowShadow),
        Clearable::of(frameRate),
        Clearable::of(speedMultiplier),
        Clearable::of(repeatCount),
        Clearable::of(repeatPause),
        Clearable::make([value = resize] { value->set(std::nullopt); }),
        Clearable::of(palette),
        Clearable::make([value = dither] { value->set(std::nullopt); }),
        Clearable::of(countdown),
        Clearable::of(duration),
    };
    for (const auto& clearable : clearables)
        clearable->clear()();
}

ScreenSelectorPreferenceViewController::ScreenSelectorPreferenceViewController()
{
    addAction(QStringLiteral("restore:"), [this](QObject* sender) { restore(sender); });
    addAction(QStringLiteral("dismissController:"), [this](QObject* sender) { dismissController(sender); });
}

void ScreenSelectorPreferenceViewController::viewDidLoad()
{
    ModelViewController::viewDidLoad();
    setModel(ScreenSelectorPreferenceViewModel::make());
}

void ScreenSelectorPreferenceViewController::viewDidAppear()
{
    // No field is being edited as the popover opens: the focus rests on the view itself,
    // so the window's activation has no control to hand it to either.
    auto* root = view();
    if (auto* focused = root->window()->focusWidget(); focused && focused != root)
        focused->clearFocus();
    root->setFocusPolicy(Qt::ClickFocus);
    root->setFocus(Qt::OtherFocusReason);
}

platform::reactive::DisposablePtr ScreenSelectorPreferenceViewController::bind(const std::shared_ptr<ScreenSelectorPreferenceViewModel>& model)
{
    captureLabel->bind(std::vector { model->cursor, model->mouseInteractions, model->keyboardInteractions, model->desktopBackground, model->windowShadow });
    auto bindings = sturdel::CompositeDisposable::make({
        cursorSetting->bind(model->cursor),
        interactionsMouseSetting->bind(model->mouseInteractions),
        interactionsKeyboardSetting->bind(model->keyboardInteractions),
        desktopBackgroundSetting->bind(model->desktopBackground),
        windowShadowSetting->bind(model->windowShadow),
        frameRateSetting->bind(model->frameRate, 1.0),
        speedMultiplierSetting->bind(model->speedMultiplier, 2, 0.1, 10.0),
        repeatCountSetting->bind(model->repeatCount, 0.0, infinity),
        repeatPauseSetting->bind(model->repeatPause, 0.0),
        countdownSetting->bind(model->countdown, 0.0, 10.0),
        resizeSetting->bind(model->resize),
        paletteSetting->bind(model->palette),
        ditherSetting->bind(model->dither),
        durationSetting->bind(model->duration, 1.0, infinity),
    });
    m_bindingCount = 14;
    // Movies keep the full rate; only the GIF export takes fewer frames.
    auto showNote = [note = QPointer<QLabel>(frameRateNote.get())](double rate) {
        if (note)
            note->setHidden(!(rate > media::GIFWriter::maximumFrameRate));
    };
    showNote(model->frameRate->get());
    auto note = model->frameRate->observe([showNote, context = QPointer<QObject>(this)](const double& rate) {
        if (context)
            QMetaObject::invokeMethod(context.data(), [showNote, rate] { showNote(rate); });
    });
    return platform::reactive::ActionDisposable::make([bindings, note] {
        bindings->dispose();
        note->dispose();
    });
}

void ScreenSelectorPreferenceViewController::restore(QObject*)
{
    if (auto current = model())
        current->restore();
}

void ScreenSelectorPreferenceViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject* sender)
{
    ModelViewController::prepare(segue, sender);
    if (auto help = std::dynamic_pointer_cast<HelpViewController>(segue.destination)) {
        help->setRepresentedObject(std::make_shared<const MarkdownSet>(std::vector<std::shared_ptr<const MarkdownText>> {
            std::make_shared<const Markdown>(Markdown::Case::preferenceCapture),
            std::make_shared<const Markdown>(Markdown::Case::preferenceExport),
            std::make_shared<const Markdown>(Markdown::Case::preferenceTips),
        }));
    }
}

void addSelectorPreferenceScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ScreenSelectorPreferenceViewController", [](platform::ui::Storyboard&) { return makePreferencePopover(); },
        { { QStringLiteral("help"), QStringLiteral("HelpViewController"), platform::ui::SegueKind::popover, platform::ui::RectEdge::minY,
            platform::ui::PopoverBehavior::transient } });
}

}
