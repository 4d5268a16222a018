// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Observe.hpp"

#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Sturdel/Error.hpp"
#include "Sturdel/Fatal.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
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

namespace {

using platform::reactive::CompositeDisposable;

// QLineEdit keeps this much room around its text: two pixels on each side, and one
// for the cursor past the last character.
constexpr int lineEditHorizontalPadding = 2 * 2 + 1;

QString qString(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

QToolButton* toolButton(const QString& text, const QString& toolTip)
{
    auto* button = new QToolButton;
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
    }
    EditingTextField::paintEvent(event);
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
    errorLabel->setText(tr("Failed to process the recording."));
    column->addWidget(errorLabel);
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
    filenameTextField->setText(held ? qString(held->filename()) : QString());
    timestampLabel->setText(held ? QString::fromStdString(held->timestamp()) : QString());
    auto duration = held ? held->duration() : std::nullopt;
    durationLabel->setText(duration && *duration > 0 ? QString::fromStdString(cell::digitFormat(*duration)) : QString());
    auto fileSize = held ? held->fileSize() : std::nullopt;
    fileSizeLabel->setText(QString::fromStdString(FilesizeFormatter::string(fileSize.value_or(0))));
}

platform::reactive::DisposablePtr LibraryTableCellInfoViewController::bind(const std::shared_ptr<LibraryTableCellViewModel>& model)
{
    // The outlets are made with the view; a model may come before it is shown.
    (void)view();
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
    progressIndicator->setVisible(status == Status::processing || status == Status::transcoding);
    detailsStackView->setVisible(status == Status::ready);
    errorLabel->setVisible(status == Status::errored || status == Status::unknown);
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
    filenameTextField->endEditing();
}

void LibraryTableCellInfoViewController::rename()
{
    auto name = filenameTextField->text().toStdString();
    auto held = model();
    if (held && held->filename() == name)
        return;
    if (!held)
        return;
    try {
        held->rename(name);
    } catch (const std::exception& error) {
        if (auto previous = held->filename())
            filenameTextField->setText(QString::fromStdString(*previous));
        platform::ui::Application::shared().beep();
        auto* described = dynamic_cast<const sturdel::Error*>(&error);
        internal::Logger::defaultInstance()->logError(
            "Failed to rename file with error: " + (described ? described->description() : std::string(error.what())));
    }
}

void addLibraryTableCellScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("LibraryTableCellInfoViewController",
        [](platform::ui::Storyboard&) { return platform::ui::ViewController::make<LibraryTableCellInfoViewController>(); });
}

}
