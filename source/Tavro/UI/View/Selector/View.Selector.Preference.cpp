#include "Tavro/UI/View/Selector/View.Selector.Preference.hpp"

#include "Internal/Preference.Clearable.hpp"
#include "Media/Writer/Writer.GIF.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Boolean.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <vector>

namespace tavro {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

using settingRows::Range;

// Capture settings on the left, export settings on the right: side by side the
// popover stays low enough to fit above or below a selection on most screens, also
// with the size settings of a resize mode shown.
std::shared_ptr<QObject> makePreferencePopover()
{
    auto controller = platform::ui::ViewController::make<ScreenSelectorPreferenceViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(24);
    column->addLayout(columns);
    auto* captureGrid = new QGridLayout;
    int captureLine = 0;
    auto const capture = settingRows::captureRows(captureGrid, captureLine);
    captureGrid->setRowStretch(captureLine, 1);
    controller->countdownSetting.connect(capture.countdown);
    controller->captureLabel.connect(capture.captureLabel);
    controller->cursorSetting.connect(capture.cursor);
    controller->interactionsMouseSetting.connect(capture.mouseInteractions);
    controller->interactionsKeyboardSetting.connect(capture.keyboardInteractions);
    controller->desktopBackgroundSetting.connect(capture.desktopBackground);
    controller->windowShadowSetting.connect(capture.windowShadow);
    controller->durationSetting.connect(capture.duration);
    columns->addLayout(captureGrid);

    auto* grid = new QGridLayout;
    int line = 0;
    auto numericRow = [&](const QString& text, Range range) { return settingRows::numericRow(grid, line, text, range); };
    int const frameRateLine = line;
    controller->frameRateSetting.connect(numericRow(QObject::tr("Frame rate:"), { 1, 60, 0.5 }));
    auto* frameRateNote = new QLabel(QObject::tr("GIFs play at up to 50 fps"));
    frameRateNote->setHidden(true);
    grid->addWidget(frameRateNote, frameRateLine, 2, Qt::AlignLeft | Qt::AlignVCenter);
    controller->frameRateNote.connect(frameRateNote);
    controller->speedMultiplierSetting.connect(numericRow(QObject::tr("Speed:"), { 0.1, 10, 0.1 }));
    controller->repeatCountSetting.connect(numericRow(QObject::tr("Repeat:"), { 0, 10, 1, true }));
    controller->repeatPauseSetting.connect(numericRow(QObject::tr("Pause:"), { 0, 10, 0.5 }));
    auto const exportControls = settingRows::exportControls(view, grid, line);
    controller->resizeSetting.connect(exportControls.resize);
    controller->paletteSetting.connect(exportControls.palette);
    controller->ditherSetting.connect(exportControls.dither);
    grid->setRowStretch(line, 1);
    columns->addLayout(grid, 1);

    column->addLayout(settingRows::popoverButtons(controller).row);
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
    settingRows::restFocusOnView(view());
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
    settingRows::prepareSettingsHelp(segue);
}

void addSelectorPreferenceScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ScreenSelectorPreferenceViewController", [](platform::ui::Storyboard&) { return makePreferencePopover(); },
        { { QStringLiteral("help"), QStringLiteral("HelpViewController"), platform::ui::SegueKind::popover, platform::ui::RectEdge::minY,
            platform::ui::PopoverBehavior::transient } });
}

}
