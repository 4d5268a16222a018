// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Observe.hpp"

#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"

#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/Extension/Extension.Reactive.hpp"
#include "Tavro/Intel/Intel.Intercom.hpp"
#include "Tavro/Media/Media.Center.Item.Actions.Filename.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"
#include "Tavro/UI/View/View.UnsupportedFileType.hpp"

#include "Harkline/Keyboard/KeyboardModifier.hpp"
#include "Internal/Log/Logger.hpp"
#include "Media/ErrorText.hpp"
#include "Platform/Graphics/GraphicsContext.hpp"
#include "Platform/Graphics/MultiImage.hpp"
#include "Platform/Display/Modifiers.hpp"
#include "Platform/UI/PopoverPresentation.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TableView.hpp"
#include "Platform/UI/ViewWindow.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Fatal.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

namespace tavro {

namespace cell {

namespace {

// A view as the log names it: its class, address and frame.
std::string describe(const QWidget& view)
{
    auto frame = view.geometry();
    char text[160];
    std::snprintf(text, sizeof text, "<%s: %p; frame = (%d %d; %d %d)>", view.metaObject()->className(), static_cast<const void*>(&view),
        frame.x(), frame.y(), frame.width(), frame.height());
    return text;
}

}

std::optional<QImage> snapshotImage(QWidget& view)
{
    auto bounds = view.rect();
    if (bounds.isEmpty()) {
        internal::Logger::defaultInstance()->logError(
            "Failed to create bitmap image representation for caching display while rendering " + describe(view) + " into NSImage.");
        return std::nullopt;
    }
    // grab renders at the widget's device pixel ratio and records it in the result.
    return view.grab(bounds).toImage();
}

std::string digitFormat(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return {};
    auto whole = seconds >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
    return text;
}

}

CellLayout::Result CellLayout::compute(double height, double thumbnailHeight, double infoHeight, double toolHeight,
    std::optional<double> mouseY, LibraryTableCellViewModel::Status status, Part current, bool editing, double previousStackConstant,
    bool inWindow, bool animate)
{
    Result result;
    auto hovering = mouseY && !editing;
    if (status != LibraryTableCellViewModel::Status::ready || !hovering)
        result.target = Part::info;
    else if (current == Part::info && *mouseY <= height / 2)
        result.target = Part::tool;
    else if (current == Part::tool && *mouseY >= 3 * height / 4)
        result.target = Part::info;
    else
        result.target = current;

    auto peek = [](double t) { return 5 * std::pow(std::clamp(t, 0.0, 1.0), 2.5); };
    double partHeight;
    if (result.target == Part::info) {
        result.peek = hovering ? peek((height - *mouseY) / (height / 2)) : 0;
        partHeight = infoHeight;
    } else {
        result.peek = hovering ? peek(*mouseY / (3 * height / 4)) : 0;
        partHeight = toolHeight;
    }

    // std::round takes halves away from zero.
    auto stackOffset = (height - partHeight) / 2;
    result.imageConstant = static_cast<int>(std::round((height - thumbnailHeight) / 2 - result.peek));
    result.stackConstant = static_cast<int>(std::round(stackOffset - result.peek));
    result.spacing = static_cast<int>(std::round(stackOffset + 5));
    result.infoOpacity = result.target == Part::info ? 1 : 0;
    result.toolOpacity = result.target == Part::tool ? 1 : 0;

    auto swaps = result.target != current;
    auto animated = animate && inWindow && (swaps || std::abs(result.stackConstant - previousStackConstant) > 1);
    result.duration = animated ? 0.25 * (swaps ? 1.0 : 0.5) : 0;
    return result;
}

namespace {

using platform::reactive::CompositeDisposable;

// QLineEdit keeps this much room around its text: two pixels on each side, and one
// for the cursor past the last character.
constexpr int lineEditTextMargin = 2;
constexpr int lineEditHorizontalPadding = 2 * lineEditTextMargin + 1;

QString qString(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

QToolButton* toolButton(const QString& text, const QString& toolTip)
{
    auto* button = new cell::FadingToolButton;
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* detailLabel()
{
    auto* label = new QLabel;
    auto font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

}

FilenameTextField::FilenameTextField(QWidget* parent) : EditingTextField(parent)
{
    setBordered(false);
    setDrawsBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Qt sends an edit before the change it makes: the text before it is still at hand.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { keepFirstLineOfInsertion(text); });
    connect(this, &QLineEdit::textChanged, this, [this] { m_previousText = this->text(); });
}

void FilenameTextField::keepFirstLineOfInsertion(const QString& text)
{
    auto isBreak = [](QChar c) {
        auto code = c.unicode();
        return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
    };
    if (std::none_of(text.begin(), text.end(), isBreak))
        return;
    // What the edit put in: the text between what it left alone at either end.
    const auto& before = m_previousText;
    qsizetype prefix = 0;
    auto shorter = std::min(before.size(), text.size());
    while (prefix < shorter && before[prefix] == text[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    auto inserted = text.mid(prefix, text.size() - prefix - suffix);
    auto cut = std::find_if(inserted.begin(), inserted.end(), isBreak) - inserted.begin();
    if (cut == inserted.size())
        return;
    setText(text.left(prefix) + inserted.left(cut) + text.right(suffix));
    setCursorPosition(static_cast<int>(prefix + cut));
}

QSize FilenameTextField::sizeHint() const
{
    if (!isEditable())
        return EditingTextField::sizeHint();
    // As large as the text itself, so the field grows and shrinks while the user types.
    auto text = QFontMetricsF(font()).size(Qt::TextSingleLine, this->text());
    auto margins = contentsMargins() + textMargins();
    return QSize(static_cast<int>(std::ceil(text.width())) + lineEditHorizontalPadding + margins.left() + margins.right(),
        static_cast<int>(std::ceil(text.height())) + margins.top() + margins.bottom());
}

void FilenameTextField::textDidChange()
{
    updateGeometry();
    EditingTextField::textDidChange();
}

void FilenameTextField::paintEvent(QPaintEvent* event)
{
    if (isEditing()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        auto color = platform::ui::systemColor(platform::ui::SystemColor::text, platform::ui::effectiveAppearance(this));
        color.setAlphaF(0.1f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(path, color);
        EditingTextField::paintEvent(event);
        return;
    }
    if (hasFocus()) {
        EditingTextField::paintEvent(event);
        return;
    }
    // At rest the name reads from its start, cut with an ellipsis where it does not fit:
    // a line edit would show the end, its first letter cut in half.
    QStyleOptionFrame option;
    initStyleOption(&option);
    auto area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    area.adjust(lineEditTextMargin, 0, -lineEditTextMargin, 0);
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    auto shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

void LibraryTableCellInfoViewController::initialize()
{
    ModelViewController::initialize();
    addAction("startEditing:", [this](QObject* sender) { startEditing(sender); });
    addAction("endEditing:", [this](QObject* sender) { endEditing(sender); });
}

void LibraryTableCellInfoViewController::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setSpacing(2);
    column->setContentsMargins(0, 6, 0, 6);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(2);
    filenameTextField = new FilenameTextField;
    filenameTextField->setEditable(false);
    auto font = filenameTextField->font();
    font.setBold(true);
    filenameTextField->setFont(font);
    editButton = toolButton(QStringLiteral("✎"), tr("Rename"));
    checkButton = toolButton(QStringLiteral("✓"), tr("Done"));
    warningButton = toolButton(QStringLiteral("⚠"), {});
    nameRow->addWidget(filenameTextField);
    nameRow->addWidget(editButton);
    nameRow->addWidget(checkButton);
    nameRow->addWidget(warningButton);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    progressIndicator = new ProgressIndicator;
    progressIndicator->setFixedHeight(6);
    column->addWidget(progressIndicator);

    detailsStackView = new platform::ui::StackView;
    detailsStackView->setSpacing(8);
    timestampLabel = detailLabel();
    durationLabel = detailLabel();
    fileSizeLabel = detailLabel();
    for (auto* label : { timestampLabel.data(), durationLabel.data(), fileSizeLabel.data() })
        detailsStackView->addArrangedSubview(label);
    column->addWidget(detailsStackView);

    errorLabel = detailLabel();
    // Whole on a narrow row; what failed shows under the pointer.
    errorLabel->setWordWrap(true);
    column->addWidget(errorLabel);

    renameNoteLabel = detailLabel();
    renameNoteLabel->setObjectName("renameNote");
    renameNoteLabel->hide();
    column->addWidget(renameNoteLabel);
    m_noteTimer = new QTimer(view);
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(5000);
    connect(m_noteTimer, &QTimer::timeout, this, [this] { update(); });
    column->addStretch(1);

    auto top = column->contentsMargins().top();
    auto bottom = column->contentsMargins().bottom();
    topContraint = top;
    bottomContraint = bottom;

    connect(editButton, &QAbstractButton::clicked, this, [this] { startEditing(editButton); });
    connect(checkButton, &QAbstractButton::clicked, this, [this] { endEditing(checkButton); });
    setView(view);
}

void LibraryTableCellInfoViewController::viewDidLoad()
{
    ModelViewController::viewDidLoad();
    topContraint = 0;
    bottomContraint = 0;
    if (auto* column = view()->layout()) {
        auto margins = column->contentsMargins();
        column->setContentsMargins(margins.left(), *topContraint, margins.right(), *bottomContraint);
    }
    filenameTextField->setDrawsBackground(false);
    filenameTextField->setAttribute(Qt::WA_MacShowFocusRect, false);
    update();
}

void LibraryTableCellInfoViewController::viewWillAppear()
{
    ModelViewController::viewWillAppear();
    auto held = model();
    if (!isEditing())
        filenameTextField->setText(held ? qString(held->filename()) : QString());
    refreshTimestamp();
    auto duration = held ? held->duration() : std::nullopt;
    durationLabel->setText(duration && *duration > 0 ? QString::fromStdString(cell::digitFormat(*duration)) : QString());
    auto fileSize = held ? held->fileSize() : std::nullopt;
    fileSizeLabel->setText(QString::fromStdString(FilesizeFormatter::string(fileSize.value_or(0))));
}

void LibraryTableCellInfoViewController::refreshTimestamp()
{
    if (!isViewLoaded())
        return;
    auto held = model();
    timestampLabel->setText(held ? QString::fromStdString(held->timestamp()) : QString());
}

platform::reactive::DisposablePtr LibraryTableCellInfoViewController::bind(const std::shared_ptr<LibraryTableCellViewModel>& model)
{
    // The outlets are made with the view; a model may come before it is shown.
    (void)view();
    // A row reused for another item shows that item's name and age at once, not only
    // once it is shown anew.
    if (!isEditing())
        filenameTextField->setText(qString(model->filename()));
    timestampLabel->setText(QString::fromStdString(model->timestamp()));
    using Self = LibraryTableCellInfoViewController;
    auto self = std::static_pointer_cast<Self>(shared_from_this());
    auto mode = bindle::ObservationMode::ui;
    auto subscriptions = CompositeDisposable::make();
    *subscriptions += bindle::start(model->reactiveState()->producer(), mode, self, [](Self& owner, const LibraryTableCellViewModel::State&) {
        owner.update();
    });
    *subscriptions += bindle::start(model->reactiveProgress()->producer(), mode, self, [](Self& owner, const std::optional<double>& progress) {
        owner.setProgress(progress);
    });
    *subscriptions += bindle::start(model->reactiveDuration()->producer(), mode, self, [](Self& owner, const std::optional<double>& duration) {
        owner.durationLabel->setText(duration ? QString::fromStdString(cell::digitFormat(*duration)) : QString());
    });
    *subscriptions += bindle::start(model->reactiveFileSize()->producer(), mode, self, [](Self& owner, const std::optional<std::int64_t>& size) {
        owner.fileSizeLabel->setText(QString::fromStdString(FilesizeFormatter::string(size.value_or(0))));
    });
    *subscriptions += bindle::observe(didEndEditing(filenameTextField), std::nullopt, self, [](Self& owner) {
        owner.rename();
    });
    *subscriptions += bindle::observe(isEditingProperty(filenameTextField)->signal(), std::nullopt, self, [](Self& owner, const bool&) {
        owner.update();
    });
    return subscriptions;
}

void LibraryTableCellInfoViewController::setProgress(std::optional<double> progress)
{
    if (!progress) {
        progressIndicator->setIsAnimating(true);
        progressIndicator->setValue(0);
        return;
    }
    progressIndicator->setIsAnimating(false);
    progressIndicator->setRange(0, 100);
    progressIndicator->setValue(static_cast<int>(std::lround(*progress * 100)));
}

void LibraryTableCellInfoViewController::update()
{
    if (!isViewLoaded())
        return;
    using Status = LibraryTableCellViewModel::Status;
    auto held = model();
    auto status = held ? held->state().status() : Status::unknown;
    auto editing = isEditing();
    // A refusal's note stands in for the state's line until the next edit or a while.
    auto noting = m_noteTimer && m_noteTimer->isActive() && !editing;
    if (m_noteTimer && editing)
        m_noteTimer->stop();
    renameNoteLabel->setVisible(noting);
    progressIndicator->setVisible(!noting && (status == Status::processing || status == Status::transcoding));
    detailsStackView->setVisible(!noting && status == Status::ready);
    errorLabel->setVisible(!noting && (status == Status::errored || status == Status::unknown));
    QStringList failures;
    auto const failedImport = status == Status::errored && held->state().isFailedImport();
    errorLabel->setText(failedImport ? tr("Could not import this file.") : tr("Failed to process the recording."));
    if (status == Status::errored) {
        auto const state = held->state();
        for (const auto& reason : state.reasons())
            failures << QString::fromStdString(media::describeError(reason));
    }
    errorLabel->setToolTip(failures.join(u'\n'));
    editButton->setVisible(m_isEditable && !editing);
    checkButton->setVisible(editing);
    warningButton->setVisible(false);
}

void LibraryTableCellInfoViewController::setEditable(bool editable)
{
    if (editable == m_isEditable)
        return;
    m_isEditable = editable;
    (void)view();
    filenameTextField->setEditable(editable);
    filenameTextField->updateGeometry();
    update();
}

std::shared_ptr<EditingProperty> LibraryTableCellInfoViewController::reactiveIsEditing()
{
    (void)view();
    return isEditingProperty(filenameTextField);
}

void LibraryTableCellInfoViewController::startEditing(QObject*)
{
    // A field that kept the focus after Return starts a new edit only when it gains it anew.
    if (filenameTextField->hasFocus() && !filenameTextField->isEditing())
        filenameTextField->clearFocus();
    if (auto* window = hostWindow())
        (void)window->makeFirstResponder(filenameTextField);
    else
        filenameTextField->setFocus(Qt::OtherFocusReason);
    if (!filenameTextField->hasFocus())
        return;
    // The extension stays out of the selection: "clip.tar.gz" selects "clip.tar". A name
    // whose only dot is its first or last character is selected whole.
    auto text = filenameTextField->text();
    auto dot = text.lastIndexOf('.');
    auto length = dot > 0 && dot < text.size() - 1 ? dot : text.size();
    filenameTextField->setSelection(0, static_cast<int>(length));
}

void LibraryTableCellInfoViewController::endEditing(QObject*)
{
    if (filenameTextField)
        filenameTextField->endEditing();
}

void LibraryTableCellInfoViewController::rename()
{
    auto held = model();
    if (!held)
        return;
    auto text = filenameTextField->text();
    auto current = held->filename();
    // Unchanged as shown is unchanged: a name that is not UTF-8 shows with replacement
    // characters, and renaming it to those would change it by itself.
    if (current && text == QString::fromStdString(*current))
        return;
    auto name = text.toStdString();
    if (current == name)
        return;
    try {
        held->rename(name);
    } catch (const std::exception& error) {
        if (auto previous = held->filename())
            filenameTextField->setText(QString::fromStdString(*previous));
        platform::ui::Application::shared().beep();
        auto* described = dynamic_cast<const sturdel::Error*>(&error);
        internal::Logger::defaultInstance()->logError(
            "Failed to rename file with error: " + (described ? described->description() : printableFilename(error.what())));
        showRenameNote(cell::renameNote(error));
    }
}

void LibraryTableCellInfoViewController::showRenameNote(const QString& note)
{
    if (!isViewLoaded())
        return;
    renameNoteLabel->setText(note);
    renameNoteLabel->setToolTip(note);
    m_noteTimer->start();
    update();
}

namespace cell {

QString renameNote(const std::exception& error)
{
    using Error = MediaCenter::Item::Error;
    auto* itemError = dynamic_cast<const Error*>(&error);
    auto* inner = itemError ? itemError->innerError() : nullptr;
    if (inner && inner->kind() == Error::Kind::fileAlreadyExists)
        return QObject::tr("A file of that name exists.");
    if (inner && inner->kind() == Error::Kind::invalidFilename) {
        switch (filenameFault(inner->name()).value_or(FilenameFault::empty)) {
        case FilenameFault::empty:
        case FilenameFault::blank: return QObject::tr("A name needs more than spaces.");
        case FilenameFault::dots: return QObject::tr("“.” and “..” are not names.");
        case FilenameFault::tooLong: return QObject::tr("That name is too long.");
        case FilenameFault::slash: return QObject::tr("Names cannot contain “/”.");
        case FilenameFault::lineBreak: return QObject::tr("Names cannot contain line breaks.");
        case FilenameFault::nul:
        case FilenameFault::controlCharacter: return QObject::tr("Names cannot contain control characters.");
        case FilenameFault::bidiControl: return QObject::tr("Names cannot contain direction overrides.");
        }
    }
    if (itemError && itemError->kind() == Error::Kind::unavailableOutputDirectory)
        return QObject::tr("The output folder is not available.");
    return QObject::tr("The file could not be renamed.");
}

}

namespace cell {

BubblePicture::BubblePicture(const QImage& picture, QWidget* parent) : QLabel(parent)
{
    setObjectName("bubble");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPixmap(QPixmap::fromImage(picture));
}

void BubblePicture::setOpacity(double opacity)
{
    m_opacity = opacity;
    QWidget::update();
}

void BubblePicture::paintEvent(QPaintEvent*)
{
    // Painted with its own opacity: the part the picture lies in fades through an opacity
    // effect already, and Qt cannot paint one effect inside another.
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), pixmap());
}

FadingToolButton::FadingToolButton(QWidget* parent) : QToolButton(parent) { }

void FadingToolButton::setAlphaValue(double alpha)
{
    m_alphaValue = std::clamp(alpha, 0.0, 1.0);
    QWidget::update();
}

void FadingToolButton::paintEvent(QPaintEvent* event)
{
    if (m_alphaValue >= 1) {
        QToolButton::paintEvent(event);
        return;
    }
    if (m_alphaValue <= 0)
        return;
    // Drawn once into a picture, then laid down at the button's alpha.
    auto ratio = devicePixelRatioF();
    QPixmap drawn((QSizeF(size()) * ratio).toSize());
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    {
        QStylePainter painter(&drawn, this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
    QPainter painter(this);
    painter.setOpacity(m_alphaValue);
    painter.drawPixmap(0, 0, drawn);
}

TipWatch::TipWatch(std::function<void()> close, QWidget* anchor) : QObject(anchor), m_close(std::move(close)) { }

bool TipWatch::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Hide:
    case QEvent::Close:
        if (auto close = std::exchange(m_close, {})) {
            close();
            deleteLater();
        }
        break;
    default:
        break;
    }
    return false;
}

void bubble(QWidget& view)
{
    auto* superview = view.parentWidget();
    if (!superview)
        return;
    auto snapshot = snapshotImage(view);
    if (!snapshot)
        return;
    // Views that carry an alpha value fade back in; others simply stay.
    auto fades = view.metaObject()->indexOfProperty("alphaValue") >= 0;
    auto alpha = fades ? view.property("alphaValue").toDouble() : 1.0;
    auto* picture = new BubblePicture(*snapshot, superview);
    picture->setOpacity(alpha);
    if (fades)
        view.setProperty("alphaValue", 0.0);
    picture->setGeometry(view.geometry());
    picture->stackUnder(&view);
    picture->show();

    auto frame = view.geometry();
    QSizeF grown = QSizeF(frame.size()) * 1.6;
    auto center = QRectF(frame).center();
    auto swollen = QRectF(center.x() - grown.width() / 2, center.y() - grown.height() / 2, grown.width(), grown.height()).toRect();
    QPointer<QLabel> weakPicture(picture);
    AnimationContext::group(1.0 / 6, std::nullopt, true, [&](AnimationContext& context) { context.animate(picture, "geometry", swollen); }, {});
    AnimationContext::group(
        0.25, std::nullopt, true,
        [&](AnimationContext& context) {
            context.animate(picture, "opacity", 0.0);
            if (fades)
                context.animate(&view, "alphaValue", 1.0);
        },
        [weakPicture] {
            // Only its own picture: a second copy may have started another one.
            if (weakPicture)
                weakPicture->deleteLater();
        });
}

}

namespace {

// The tool part's own view: presses outside the buttons go to its controller.
class ToolView final : public QWidget {
public:
    explicit ToolView(LibraryTableCellToolViewController& controller) : m_controller(&controller) { setFocusPolicy(Qt::NoFocus); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!m_controller)
            return QWidget::mousePressEvent(event);
        if (event->button() == Qt::RightButton)
            m_controller->rightMouseDown(event);
        else if (event->button() == Qt::LeftButton)
            m_controller->mouseDown(event);
        else
            QWidget::mousePressEvent(event);
    }

private:
    QPointer<LibraryTableCellToolViewController> m_controller;
};

bool fileExists(const std::optional<std::filesystem::path>& url)
{
    std::error_code error;
    return url && std::filesystem::exists(*url, error);
}

QLabel* failureLabel(const QString& text)
{
    auto* label = new QLabel(text);
    auto font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setEnabled(false);
    return label;
}

}

void LibraryTableCellToolViewController::initialize()
{
    ModelViewController::initialize();
    const std::pair<const char*, void (LibraryTableCellToolViewController::*)(QObject*)> actions[] = {
        { "showMenu:", &LibraryTableCellToolViewController::showMenu },
        { "reveal:", &LibraryTableCellToolViewController::reveal },
        { "edit:", &LibraryTableCellToolViewController::edit },
        { "copy:", &LibraryTableCellToolViewController::copy },
        { "delete:", &LibraryTableCellToolViewController::deleteItem },
        { "exportGIF:", &LibraryTableCellToolViewController::exportGIF },
        { "exportMP4:", &LibraryTableCellToolViewController::exportMP4 },
        { "exportMOV:", &LibraryTableCellToolViewController::exportMOV },
    };
    for (auto [selector, action] : actions)
        addAction(selector, [this, action](QObject* sender) { (this->*action)(sender); });
}

void LibraryTableCellToolViewController::loadView()
{
    auto* view = new ToolView(*this);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    // Glyphs the stock fonts have (the folder emoji and the two-squares copy sign
    // are missing from them and showed as empty boxes); the folder is the style's own.
    finderButton = toolButton({}, tr("Show in Folder"));
    finderButton->setIcon(finderButton->style()->standardIcon(QStyle::SP_DirOpenIcon));
    // Scissors for the editor: the pencil renames, in the info part.
    editorButton = toolButton(QStringLiteral("✂"), tr("Edit"));
    copyButton = toolButton(QStringLiteral("❐"), tr("Copy"));
    shareButton = toolButton(QStringLiteral("⇪"), tr("Share"));
    menuButton = toolButton(QStringLiteral("…"), tr("More"));
    finderFailureLabel = failureLabel(tr("File missing"));
    editorFailureLabel = failureLabel(tr("Project missing"));
    row->addStretch(1);
    row->addWidget(finderFailureLabel);
    row->addWidget(editorFailureLabel);
    for (auto* button : { finderButton.data(), editorButton.data(), copyButton.data(), shareButton.data(), menuButton.data() })
        row->addWidget(button);
    topContraint = row->contentsMargins().top();
    bottomContraint = row->contentsMargins().bottom();

    const std::pair<QAbstractButton*, void (LibraryTableCellToolViewController::*)(QObject*)> wiring[] = {
        { finderButton, &LibraryTableCellToolViewController::reveal },
        { editorButton, &LibraryTableCellToolViewController::edit },
        { copyButton, &LibraryTableCellToolViewController::copy },
        { shareButton, &LibraryTableCellToolViewController::showMenu },
        { menuButton, &LibraryTableCellToolViewController::showMenu },
    };
    for (auto [button, action] : wiring)
        connect(button, &QAbstractButton::clicked, this, [this, button, action] { (this->*action)(button); });
    setView(view);
}

void LibraryTableCellToolViewController::requireOutlets() const
{
    for (auto* outlet : { static_cast<QWidget*>(finderButton.data()), static_cast<QWidget*>(editorButton.data()),
             static_cast<QWidget*>(copyButton.data()), static_cast<QWidget*>(shareButton.data()), static_cast<QWidget*>(menuButton.data()),
             static_cast<QWidget*>(finderFailureLabel.data()), static_cast<QWidget*>(editorFailureLabel.data()) }) {
        if (!outlet)
            sturdel::fatal("The library cell's tool part is missing one of its buttons or labels.");
    }
}

void LibraryTableCellToolViewController::viewDidLoad()
{
    ModelViewController::viewDidLoad();
    requireOutlets();
    topContraint = 0;
    bottomContraint = 0;
    if (auto* row = view()->layout()) {
        auto margins = row->contentsMargins();
        row->setContentsMargins(margins.left(), 0, margins.right(), 0);
    }
    // Each note shows exactly while its button is disabled.
    for (auto [button, label] : { std::pair { finderButton.data(), finderFailureLabel.data() }, std::pair { editorButton.data(), editorFailureLabel.data() } }) {
        auto hidden = isHiddenProperty(label);
        auto enabled = isEnabledProperty(button);
        hidden->setValue(enabled->value());
        m_labelBindings.push_back(bindle::autodispose(enabled->signal().observeValues([hidden](bool isEnabled) { hidden->setValue(isEnabled); })));
    }
}

void LibraryTableCellToolViewController::viewWillAppear()
{
    ModelViewController::viewWillAppear();
    synchronizeButtons();
}

void LibraryTableCellToolViewController::viewDidAppear()
{
    ModelViewController::viewDidAppear();
    requireOutlets();
    // Set anew, so tips already asked for show the present text.
    QAbstractButton* buttons[] = { finderButton, editorButton, copyButton, shareButton, menuButton };
    QString tips[std::size(buttons)];
    for (std::size_t index = 0; index < std::size(buttons); ++index)
        tips[index] = buttons[index]->toolTip();
    for (auto* button : buttons)
        button->setToolTip({});
    for (std::size_t index = 0; index < std::size(buttons); ++index)
        buttons[index]->setToolTip(tips[index]);
}

platform::reactive::DisposablePtr LibraryTableCellToolViewController::bind(const std::shared_ptr<LibraryTableCellViewModel>& model)
{
    using Self = LibraryTableCellToolViewController;
    auto self = std::static_pointer_cast<Self>(shared_from_this());
    return bindle::observe(model->reactiveState()->signal(), bindle::ObservationMode::ui, self,
        [](Self& owner, const LibraryTableCellViewModel::State&) { owner.synchronizeButtons(); });
}

void LibraryTableCellToolViewController::synchronizeButtons()
{
    if (!isViewLoaded())
        return;
    requireOutlets();
    auto held = model();
    bool exportPresent = held && fileExists(held->exportURL());
    bool documentPresent = held && fileExists(held->documentURL());
    finderButton->setEnabled(exportPresent);
    editorButton->setEnabled(documentPresent);
    shareButton->setEnabled(exportPresent);
    copyButton->setEnabled(exportPresent);
}

void LibraryTableCellToolViewController::showMenu(QObject* sender)
{
    auto* anchor = qobject_cast<QWidget*>(sender);
    if (!anchor)
        return;
    auto menu = object<LibraryTableCellMenu>(Nib(Nib::Name::libraryTableCellMenu));
    if (!menu)
        return;
    // The menu runs an event loop of its own, in which the row may leave the table (new
    // items arriving above it, its item removed): this controller and the row's widgets
    // stay until the menu has returned, and the row's going closes the menu.
    auto self = shared_from_this();
    platform::ui::TableRowUse use(view());
    // While the menu is up, its items' actions reach this part first, in a window or in
    // the tray's popover alike.
    auto window = platform::ui::ViewWindow::of(view());
    QPointer<QWidget> previous = window ? window.firstResponder() : nullptr;
    // The part takes the focus only for the menu: as a click-focus widget it would take
    // every click on its buttons.
    view()->setFocusPolicy(Qt::ClickFocus);
    (void)window.makeFirstResponder(view());
    menu->setModel(model());
    menu->setVisibility(sender == shareButton.data() ? LibraryTableCellMenu::Visibility::share : LibraryTableCellMenu::Visibility::full);
    QPoint location;
    if (!qobject_cast<QAbstractButton*>(anchor) && window)
        location = anchor->mapFrom(window.widget(), window.mouseLocationOutsideOfEventStream());
    m_openMenu = menu.get();
    menu->popUp(location, anchor);
    m_openMenu = nullptr;
    if (window && !use.rowLeft())
        (void)window.makeFirstResponder(previous);
    if (isViewLoaded())
        view()->setFocusPolicy(Qt::NoFocus);
}

void LibraryTableCellToolViewController::endInteractions()
{
    if (m_openMenu)
        m_openMenu->close();
    for (const auto& presented : presentedViewControllers())
        dismiss(presented);
}

void LibraryTableCellToolViewController::reveal(QObject*)
{
    if (auto held = model())
        held->reveal();
}

void LibraryTableCellToolViewController::edit(QObject*)
{
    if (auto held = model())
        held->edit();
}

void LibraryTableCellToolViewController::copy(QObject* sender)
{
    if (auto held = model())
        held->copy();
    if (auto* button = qobject_cast<QAbstractButton*>(sender))
        cell::bubble(*button);
    auto* anchor = qobject_cast<QWidget*>(sender);
    if (!anchor || Preferences::ui().disableCopyToPasteboardTip->get())
        return;
    auto tip = construct<ClipboardTooltipViewController>();
    present(tip, platform::ui::PopoverPresentation { anchor->rect(), anchor, platform::ui::RectEdge::minY, platform::ui::PopoverBehavior::semitransient });
    // The tip stands where the button stood: it closes when the row slides or goes, or
    // when the window goes.
    std::weak_ptr<platform::ui::ViewController> weakSelf = weak_from_this();
    std::weak_ptr<platform::ui::ViewController> weakTip = tip;
    auto* watch = new cell::TipWatch([weakSelf, weakTip] {
        auto self = weakSelf.lock();
        if (auto shown = weakTip.lock(); self && shown)
            self->dismiss(shown);
    }, anchor);
    for (auto* widget = anchor->parentWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<platform::ui::TableRowView*>(widget)) {
            widget->installEventFilter(watch);
            break;
        }
    }
    anchor->window()->installEventFilter(watch);
}

void LibraryTableCellToolViewController::deleteItem(QObject*)
{
    if (auto held = model())
        held->deleteItem();
}

void LibraryTableCellToolViewController::exportGIF(QObject*)
{
    if (auto held = model())
        held->exportGIF();
}

void LibraryTableCellToolViewController::exportMP4(QObject*)
{
    if (auto held = model())
        held->exportMP4();
}

void LibraryTableCellToolViewController::exportMOV(QObject*)
{
    if (auto held = model())
        held->exportMOV();
}

void LibraryTableCellToolViewController::mouseDown(QMouseEvent* event)
{
    auto modifiers = harkline::KeyboardModifier::fromModifierFlags(platform::display::modifierFlagsForQtModifiers(event->modifiers()));
    modifiers.remove(harkline::KeyboardModifier::capsLockKey);
    event->ignore();
    // Super stands for the control key here.
    if (modifiers == harkline::KeyboardModifier::controlKey)
        showMenu(view());
}

void LibraryTableCellToolViewController::rightMouseDown(QMouseEvent* event)
{
    event->ignore();
    showMenu(view());
}

namespace {

// The thumbnail's frame inside its bounds, its corner radius, and how faint its border is.
constexpr qreal thumbnailInset = 1;
constexpr qreal thumbnailRadius = 2.25;
constexpr qreal thumbnailBorderAlpha = 0.1;
constexpr int cellLeading = 12;
constexpr int cellGap = 10;
constexpr int cellTrailing = 12;

std::optional<QImage> thumbnailImage(const LibraryTableCellViewModel::ImagePtr& image)
{
    if (!image)
        return std::nullopt;
    auto pixels = image->cgImage();
    if (!pixels)
        return std::nullopt;
    return platform::graphics::toQImage(*pixels);
}

}

LibraryTableCellImageView::LibraryTableCellImageView(QWidget* parent) : QWidget(parent), CursorRectOwner(this) { }

void LibraryTableCellImageView::setImage(std::optional<QImage> image)
{
    m_image = std::move(image);
    QWidget::update();
}

std::shared_ptr<LibraryTableCellViewModel> LibraryTableCellImageView::model() const
{
    if (auto* cell = qobject_cast<LibraryTableCellView*>(parentWidget()))
        return cell->model();
    internal::Logger::defaultInstance()->logError(cell::describe(*this) + " view is used in unexpected hierarchy.");
    return nullptr;
}

void LibraryTableCellImageView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        invalidateCursorRects();
}

void LibraryTableCellImageView::resetCursorRects()
{
    if (isEnabled())
        addCursorRect(rect(), platform::ui::Cursor::openHand());
}

void LibraryTableCellImageView::mousePressEvent(QMouseEvent* event)
{
    // Swallowed: the row is not selected by a press on the thumbnail.
    event->accept();
    m_pressPoint = event->position().toPoint();
}

void LibraryTableCellImageView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_pressPoint.reset();
}

void LibraryTableCellImageView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_pressPoint || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    auto pressPoint = *m_pressPoint;
    m_pressPoint.reset();
    auto* drag = makeDrag();
    if (!drag)
        return;
    drag->setHotSpot(pressPoint);
    // The drag runs an event loop of its own, in which the row may leave the table: its
    // widgets stay until the drag has returned, and its going cancels the drag.
    platform::ui::TableRowUse use(this);
    m_drag = drag;
    // Copy only: X11 drops know no delete, and a drop on the Trash is a move like any
    // other, so offering more would delete the item on every move into a folder.
    // The drag stays with this view: the drop target asks for the data after the drop.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    m_drag = nullptr;
    // Ending the drag leaves the application as it is: X11 has no call that hands
    // the activation over.
}

void LibraryTableCellImageView::cancelDrag()
{
    if (m_drag)
        QDrag::cancel();
}

QDrag* LibraryTableCellImageView::makeDrag()
{
    if (!isEnabled())
        return nullptr;
    auto held = model();
    if (!held)
        return nullptr;
    auto url = held->accessibleURL(held->exportURL());
    if (!url)
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(QString::fromStdString(url->string())) });
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (auto picture = cell::snapshotImage(*this))
        drag->setPixmap(QPixmap::fromImage(*picture));
    return drag;
}

void LibraryTableCellImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto frame = QRectF(rect()).adjusted(thumbnailInset, thumbnailInset, -thumbnailInset, -thumbnailInset);
    QPainterPath clip;
    clip.addRoundedRect(frame, thumbnailRadius, thumbnailRadius);
    painter.setClipPath(clip);
    if (m_image)
        painter.drawImage(frame, *m_image);
    auto stroke = platform::ui::systemColor(platform::ui::SystemColor::text, platform::ui::effectiveAppearance(this));
    stroke.setAlphaF(thumbnailBorderAlpha);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    auto border = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(border, thumbnailRadius, thumbnailRadius);
}

LibraryTableCellView::LibraryTableCellView(QWidget* parent) : ModelTableCellView(parent)
{
    thumbnailView = new LibraryTableCellImageView(this);
    thumbnailView->setFixedSize(designedThumbnailSize + QSize(2, 2));
    stackView = new platform::ui::StackView(this);
    stackView->setOrientation(platform::ui::StackOrientation::vertical);
    stackView->setAlignment(platform::ui::StackAlignment::fill);

    warningView = new QLabel(QStringLiteral("⚠"), this);
    warningView->setObjectName("warningView");
    errorView = new QWidget(this);
    errorView->setObjectName("errorView");
    auto* errorLayout = new QHBoxLayout(errorView);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    auto* ignore = new QToolButton(errorView);
    ignore->setText(tr("Ignore"));
    connect(ignore, &QToolButton::clicked, this, [this, ignore] { ignoreErrors(ignore); });
    auto* report = new QToolButton(errorView);
    report->setText(tr("Report"));
    connect(report, &QToolButton::clicked, this, [this, report] { reportErrors(report); });
    reportErrorButton = report;
    auto* show = new QToolButton(errorView);
    show->setText(tr("Details"));
    connect(show, &QToolButton::clicked, this, [this, show] { showErrors(show); });
    showErrorButton = show;
    auto* retry = new QToolButton(errorView);
    retry->setText(tr("Retry"));
    connect(retry, &QToolButton::clicked, this, [this, retry] { this->retry(retry); });
    retryButton = retry;
    errorLayout->addWidget(retry);
    errorLayout->addWidget(ignore);
    errorLayout->addWidget(report);
    errorLayout->addWidget(show);

    // Starts tied to the top edge with the information part.
    updateForState(false);
}

LibraryTableCellView::~LibraryTableCellView()
{
    endInteractions();
    // The parts' views are the stack's children and go with it; their controllers
    // must not outlive them holding dangling outlets.
    m_harkline = nullptr;
}

void LibraryTableCellView::endInteractions()
{
    if (m_infoViewController)
        m_infoViewController->endEditing(nullptr);
    if (m_toolViewController)
        m_toolViewController->endInteractions();
    if (thumbnailView)
        thumbnailView->cancelDrag();
}

CellLayout::Part LibraryTableCellView::currentPart() const
{
    if (m_infoPairActive && !m_toolPairActive)
        return CellLayout::Part::info;
    if (m_toolPairActive && !m_infoPairActive)
        return CellLayout::Part::tool;
    sturdel::fatal(std::string("The ") + metaObject()->className() + " autolayout constraints are incorrectly setup.");
}

void LibraryTableCellView::setModel(std::shared_ptr<LibraryTableCellViewModel> model)
{
    // A cell given another item ends what was started for the one it showed.
    if (model != this->model())
        endInteractions();
    ModelTableCellView::setModel(model);
    if (m_infoViewController)
        m_infoViewController->setModel(model);
    if (m_toolViewController)
        m_toolViewController->setModel(model);
    updateForState(false);
}

platform::reactive::DisposablePtr LibraryTableCellView::bind(const std::shared_ptr<LibraryTableCellViewModel>& model)
{
    QPointer<LibraryTableCellView> self(this);
    auto subscriptions = CompositeDisposable::make();
    *subscriptions += bindle::observe(model->reactiveState()->signal(), bindle::ObservationMode::ui, [self](const LibraryTableCellViewModel::State&) {
        if (self)
            self->updateForState(true);
    });
    *subscriptions += bindle::observe(model->reactiveImage()->signal(), bindle::ObservationMode::ui, [self](const LibraryTableCellViewModel::ImagePtr&) {
        if (self)
            self->updateForState(false);
    });
    return subscriptions;
}

void LibraryTableCellView::setMouseLocation(std::optional<QPointF> location)
{
    auto previous = m_mouseLocation;
    m_mouseLocation = location;
    auto sameHeight = previous.has_value() == location.has_value() && (!previous || previous->y() == location->y());
    if (!sameHeight)
        updateForState(true);
}

QWidget* LibraryTableCellView::infoView(bool create)
{
    if (create && !m_infoViewController) {
        auto held = model();
        auto controller = construct<LibraryTableCellInfoViewController>(held ? std::any(held) : std::any());
        auto* view = controller->view();
        view->setGraphicsEffect(new QGraphicsOpacityEffect(view));
        stackView->addArrangedSubview(view);
        setInfoViewController(std::move(controller));
    }
    return m_infoViewController ? m_infoViewController->view() : nullptr;
}

QWidget* LibraryTableCellView::toolView(bool create)
{
    if (create && !m_toolViewController) {
        auto held = model();
        auto controller = construct<LibraryTableCellToolViewController>(held ? std::any(held) : std::any());
        auto* view = controller->view();
        view->setGraphicsEffect(new QGraphicsOpacityEffect(view));
        // Made after the table filled the row: without tracking of their own, Qt would drop
        // the pointer's moves over these views instead of passing them up to the table.
        view->setMouseTracking(true);
        for (auto* child : view->findChildren<QWidget*>())
            child->setMouseTracking(true);
        stackView->addArrangedSubview(view);
        m_toolViewController = std::move(controller);
    }
    return m_toolViewController ? m_toolViewController->view() : nullptr;
}

void LibraryTableCellView::setInfoViewController(std::shared_ptr<LibraryTableCellInfoViewController> controller)
{
    m_infoViewController = std::move(controller);
    m_harkline = nullptr;
    if (!m_infoViewController)
        return;
    QPointer<LibraryTableCellView> self(this);
    m_harkline = bindle::autodispose(bindle::observe(m_infoViewController->reactiveIsEditing()->signal(), std::nullopt, [self](const bool&) {
        if (self)
            self->updateForState(true);
    }));
}

void LibraryTableCellView::updateForState(bool animate)
{
    ++m_updateCount;
    using Status = LibraryTableCellViewModel::Status;
    using Part = CellLayout::Part;
    auto held = model();
    auto state = held ? held->state() : LibraryTableCellViewModel::State::unknown();
    auto status = state.status();
    auto current = currentPart();
    auto editing = m_infoViewController && m_infoViewController->isEditing();
    auto h = static_cast<double>(height());
    // The table speaks in y down from the top; the layout in y up from the bottom.
    auto mouseY = m_mouseLocation ? std::optional<double>(h - m_mouseLocation->y()) : std::nullopt;

    auto* info = infoView(true);
    // The target part does not depend on the parts' sizes: it decides whether the tool
    // part is wanted before it is measured.
    auto wanted = CellLayout::compute(h, 0, 0, 0, mouseY, status, current, editing, m_stackConstant, false, false).target;
    auto* tool = toolView(wanted == Part::tool);
    // The parts rest at the height they ask for: the stack gives them exactly that.
    auto partHeight = [](QWidget* view) { return view ? static_cast<double>(view->sizeHint().height()) : 0.0; };
    auto result = CellLayout::compute(h, thumbnailView->height(), partHeight(info), partHeight(tool), mouseY, status, current, editing,
        m_stackConstant, window() && window()->isVisible() && window() != this, animate);

    tieTo(result.target);
    auto* infoEffect = qobject_cast<QGraphicsOpacityEffect*>(info->graphicsEffect());
    auto* toolEffect = tool ? qobject_cast<QGraphicsOpacityEffect*>(tool->graphicsEffect()) : nullptr;
    AnimationContext::group(result.duration, "easeOut", true, [&](AnimationContext& context) {
        context.animate(infoEffect, "opacity", result.infoOpacity);
        if (toolEffect)
            context.animate(toolEffect, "opacity", result.toolOpacity);
        context.animate(this, "stackSpacing", result.spacing);
        context.animate(this, "imageConstant", result.imageConstant);
        context.animate(this, "stackConstant", result.stackConstant);
    }, {});

    m_infoViewController->setEditable(result.target == Part::info && m_mouseLocation.has_value());

    auto image = held ? thumbnailImage(held->image()) : std::nullopt;
    if (image) {
        thumbnailView->setImage(image);
    } else {
        QImage placeholder(thumbnailView->size(), QImage::Format_ARGB32_Premultiplied);
        placeholder.fill(Qt::gray);
        thumbnailView->setImage(placeholder);
    }
    thumbnailView->setEnabled(image.has_value() && status != Status::unknown && status != Status::errored);

    auto behavior = state.behavior();
    warningView->setVisible(status == Status::unknown || status == Status::errored);
    errorView->setVisible(status == Status::errored);
    reportErrorButton->setVisible(behavior == LibraryTableCellViewModel::Behavior::reportError);
    showErrorButton->setVisible(behavior == LibraryTableCellViewModel::Behavior::showError);
    retryButton->setVisible(status == Status::errored && held && held->canRetry());
    layoutParts();
}

void LibraryTableCellView::tieTo(CellLayout::Part part)
{
    auto current = currentPart();
    if (part == current)
        return;
    // The constants move to the other edge so that what shows stays put until the
    // group animates it to its new place.
    auto h = height();
    m_imageConstant = h - m_imageConstant - thumbnailView->height();
    m_stackConstant = h - m_stackConstant - stackView->height();
    m_infoPairActive = part == CellLayout::Part::info;
    m_toolPairActive = part == CellLayout::Part::tool;
}

int LibraryTableCellView::stackSpacing() const
{
    return stackView->spacing();
}

void LibraryTableCellView::setStackSpacing(int spacing)
{
    stackView->setSpacing(spacing);
    layoutParts();
}

void LibraryTableCellView::setImageConstant(int constant)
{
    m_imageConstant = constant;
    layoutParts();
}

void LibraryTableCellView::setStackConstant(int constant)
{
    m_stackConstant = constant;
    layoutParts();
}

void LibraryTableCellView::resizeEvent(QResizeEvent* event)
{
    ModelTableCellView::resizeEvent(event);
    // The constants are measured from the cell's height.
    updateForState(false);
}

void LibraryTableCellView::layoutParts()
{
    auto h = height();
    auto info = currentPart() == CellLayout::Part::info;
    auto thumbnail = thumbnailView->size();
    thumbnailView->move(cellLeading, info ? m_imageConstant : h - m_imageConstant - thumbnail.height());

    // The indicators sit at the trailing edge, centred.
    auto right = width() - cellTrailing;
    for (QWidget* indicator : { errorView.data(), warningView.data() }) {
        if (indicator->isHidden())
            continue;
        auto size = indicator->sizeHint();
        right -= size.width();
        indicator->setGeometry(right, (h - size.height()) / 2, size.width(), size.height());
        right -= cellGap;
    }

    auto left = cellLeading + thumbnail.width() + cellGap;
    auto stackHeight = stackView->sizeHint().height();
    stackView->setGeometry(left, info ? m_stackConstant : h - m_stackConstant - stackHeight, std::max(0, right - left), stackHeight);
}

void LibraryTableCellView::ignoreErrors(QObject*)
{
    if (auto held = model())
        held->dismiss();
}

void LibraryTableCellView::retry(QObject*)
{
    if (auto held = model())
        held->retry();
}

void LibraryTableCellView::showErrors(QObject*)
{
    auto held = model();
    if (!held)
        return;
    auto state = held->state();
    if (state.status() != LibraryTableCellViewModel::Status::errored || state.behavior() != LibraryTableCellViewModel::Behavior::showError)
        return;
    std::string reasons;
    for (const auto& reason : state.reasons())
        reasons += (reasons.empty() ? "" : ", ") + media::describeError(reason);
    internal::Logger::defaultInstance()->logInfo(
        "Showing library item \"" + held->filename().value_or("MISSING") + "\" errors: [" + reasons + "]");
    construct<UnsupportedFileTypeWindowController>()->showWindow(this);
}

void LibraryTableCellView::reportErrors(QObject*)
{
    auto held = model();
    if (!held || held->state().status() != LibraryTableCellViewModel::Status::errored)
        return;
    Intercom::defaultInstance()->contact(Intercom::Reason::support, cell::errorReport(held->filename(), held->state().reasons()));
}

namespace cell {

std::string errorReport(const std::optional<std::string>& filename, const MediaCenter::Item::Errors& reasons)
{
    std::string report = "The library item \"" + printableFilename(filename.value_or("MISSING")) + "\" failed:\n";
    for (const auto& reason : reasons)
        report += "- " + media::describeError(reason) + "\n";
    return report + "\n";
}

}

void addLibraryTableCellScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("LibraryTableCellInfoViewController",
        [](platform::ui::Storyboard&) { return platform::ui::ViewController::make<LibraryTableCellInfoViewController>(); });
    storyboard.addScene("LibraryTableCellToolViewController",
        [](platform::ui::Storyboard&) { return platform::ui::ViewController::make<LibraryTableCellToolViewController>(); });
}

}
