#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.ProgressIndicator.hpp"
#include "Tavro/UI/Component/Component.TableView.Interactive.hpp"
#include "Tavro/UI/Component/Component.TextField.hpp"
#include "Tavro/UI/View.Model.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"

#include "Platform/UI/CursorRectOwner.hpp"
#include "Platform/UI/StackView.hpp"

#include <QAbstractButton>
#include <QDrag>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QTimer>

#include <QMouseEvent>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

namespace cell {

// What `view` shows over its bounds, at the screen's device pixel ratio; none for an
// empty bounds, with an error line in the default log each time.
std::optional<QImage> snapshotImage(QWidget& view);

// "mm:ss" of whole minutes and seconds ("02:05" for 125.9); minutes past 99 in full.
// Not a finite number of seconds, or a negative one: the empty text. Past INT_MAX
// seconds the count is clamped there.
std::string digitFormat(double seconds);

}

// The item's file name, renamed in place: while editable it is exactly as large as its
// text and follows it as the user types; while editing it draws a pale rounded
// rectangle behind the text. No frame, no background. Text the user pastes or drops
// keeps its first line only.
class FilenameTextField : public EditingTextField {
    Q_OBJECT

public:
    explicit FilenameTextField(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void textDidChange() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void keepFirstLineOfInsertion(const QString& text);

    // The text before the user's edit under way.
    QString m_previousText;
};

// The information part of a library cell: the name (renamed in place), progress while
// the item is processed, age, duration and size once it is ready, and a failure note.
// Main thread only.
class LibraryTableCellInfoViewController : public ModelViewController<LibraryTableCellViewModel>, public LibraryStoryboardController {
    Q_OBJECT

public:
    // Weak outlets, all made with the view.
    QPointer<FilenameTextField> filenameTextField;
    QPointer<ProgressIndicator> progressIndicator;
    QPointer<platform::ui::StackView> detailsStackView;
    QPointer<QLabel> timestampLabel;
    QPointer<QLabel> durationLabel;
    QPointer<QLabel> fileSizeLabel;
    QPointer<QLabel> errorLabel;
    // Why the last rename was refused; shown in place of the details for a while.
    QPointer<QLabel> renameNoteLabel;
    QPointer<QAbstractButton> editButton;
    QPointer<QAbstractButton> checkButton;
    QPointer<QAbstractButton> warningButton;
    // The part's top and bottom margins.
    std::optional<int> topContraint;
    std::optional<int> bottomContraint;

    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable);

    bool isEditing() const { return filenameTextField && filenameTextField->isEditing(); }
    std::shared_ptr<EditingProperty> reactiveIsEditing();

    void startEditing(QObject* sender);
    void endEditing(QObject* sender);
    // Reads the item's age again: it changes with the time, not with the item.
    void refreshTimestamp();

protected:
    LibraryTableCellInfoViewController() = default;
    void initialize() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<LibraryTableCellViewModel>& model) override;

private:
    friend class platform::ui::ViewController;
    void update();
    void rename();
    void setProgress(std::optional<double> progress);
    void showRenameNote(const QString& note);

    bool m_isEditable = false;
    QPointer<QTimer> m_noteTimer;
};

namespace cell {

// The short note a row shows for a refused rename.
QString renameNote(const std::exception& error);

// The start of a support e-mail about an item's failure: its name and each reason.
std::string errorReport(const std::optional<std::string>& filename, const MediaCenter::Item::Errors& reasons);

}

// The tool part of a library cell: reveal, edit, copy, share and menu buttons for its
// item, two notes for a missing export or document, the item menu on a right click or
// a Super-click, and the item actions of that menu while it is up. Main thread only.
class LibraryTableCellToolViewController : public ModelViewController<LibraryTableCellViewModel>, public LibraryStoryboardController {
    Q_OBJECT

public:
    // Weak outlets, all made with the view and required.
    QPointer<QAbstractButton> finderButton;
    QPointer<QAbstractButton> editorButton;
    QPointer<QAbstractButton> copyButton;
    QPointer<QAbstractButton> shareButton;
    QPointer<QAbstractButton> menuButton;
    QPointer<QLabel> finderFailureLabel;
    QPointer<QLabel> editorFailureLabel;
    // The part's top and bottom margins.
    std::optional<int> topContraint;
    std::optional<int> bottomContraint;

    // The item menu at a button's origin (the share button: its sharing section only),
    // else at the pointer; returns when the menu closes. A sender that is no view does
    // nothing.
    void showMenu(QObject* sender);
    void reveal(QObject* sender);
    void edit(QObject* sender);
    // Copies through the model; a button bubbles, and a view gets the copy tip unless
    // the user turned it off.
    void copy(QObject* sender);
    void deleteItem(QObject* sender);
    void exportGIF(QObject* sender);
    void exportMP4(QObject* sender);
    void exportMOV(QObject* sender);

    // A press on the part outside its buttons.
    void mouseDown(QMouseEvent* event);
    void rightMouseDown(QMouseEvent* event);

    // Whether the item menu is up.
    bool isShowingMenu() const { return !m_openMenu.isNull(); }
    // Closes the item menu, if up (`showMenu` then returns), and the copy tip.
    void endInteractions();

protected:
    LibraryTableCellToolViewController() = default;
    void initialize() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    platform::reactive::DisposablePtr bind(const std::shared_ptr<LibraryTableCellViewModel>& model) override;

private:
    friend class platform::ui::ViewController;
    void synchronizeButtons();
    void requireOutlets() const;

    std::vector<bindle::AutodisposablePtr> m_labelBindings;
    QPointer<LibraryTableCellMenu> m_openMenu;
};

namespace cell {

// The picture a bubble swells and fades: painted at its own opacity, without an opacity
// effect.
class BubblePicture final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

public:
    BubblePicture(const QImage& picture, QWidget* parent);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity = 1;
};

// Runs `close` once, at the first move or hide of a watched widget (the row of the copy
// tip's button, its window) or the window's closing; lives as long as the button.
class TipWatch final : public QObject {
    Q_OBJECT

public:
    TipWatch(std::function<void()> close, QWidget* anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_close;
};

// A tool button with an alpha value of its own, painted without an opacity effect.
class FadingToolButton final : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)

public:
    explicit FadingToolButton(QWidget* parent = nullptr);
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_alphaValue = 1;
};

// A picture of `view` placed below it in its superview that swells to 1.6 times its size
// in 1/6 s and fades out over 0.25 s, while the view fades back in; the picture then
// removes itself. A view fades only when it has an "alphaValue" property. Nothing
// without a superview or a picture.
void bubble(QWidget& view);

}

// Where a library cell puts its thumbnail and its parts for one pointer position: a pure
// function, in the cell's own coordinates with y growing upwards from its bottom edge.
// The information part stays unless a ready item's pointer sinks into the lower half
// (then the tool part, until the pointer rises into the top quarter); the thumbnail and
// the part drift by up to 5 pixels towards the other threshold.
struct CellLayout {
    enum class Part { info, tool };

    struct Result {
        Part target = Part::info;
        // How far the thumbnail and the stack drift, 0 to 5.
        double peek = 0;
        // Insets from the edge the target part is tied to: the top for the information
        // part, the bottom for the tool part.
        int imageConstant = 0;
        int stackConstant = 0;
        int spacing = 0;
        double infoOpacity = 1;
        double toolOpacity = 0;
        // Seconds: 0.25 for a swap of parts, 0.125 for a drift of more than a pixel,
        // else 0 (applied at once).
        double duration = 0;
    };

    // `previousStackConstant` is the mean of the two stack insets now in force.
    static Result compute(double height, double thumbnailHeight, double infoHeight, double toolHeight, std::optional<double> mouseY,
        LibraryTableCellViewModel::Status status, Part current, bool editing, double previousStackConstant, bool inWindow, bool animate);
};

class LibraryTableCellView;

// The thumbnail of a library cell and the source from which its exported file is
// dragged out of the library (copied; the drop never deletes the item). Draws its image
// in a rounded frame with a faint border; the open hand shows over it while enabled.
// Its cell is its parent. Main thread only.
class LibraryTableCellImageView : public QWidget, public platform::ui::CursorRectOwner {
    Q_OBJECT

public:
    explicit LibraryTableCellImageView(QWidget* parent = nullptr);

    const std::optional<QImage>& image() const { return m_image; }
    void setImage(std::optional<QImage> image);
    // The parent cell's model; none with an error line when the parent is no cell.
    std::shared_ptr<LibraryTableCellViewModel> model() const;

    // The drag offered for the model's export: its URL alone, as a file URL, with this
    // view's snapshot as picture; none without an enabled view, a model or an export.
    QDrag* makeDrag();
    // Whether a drag from this view runs now.
    bool isDragging() const { return !m_drag.isNull(); }
    // Ends a drag from this view under way, as Escape would; nothing otherwise.
    void cancelDrag();

protected:
    void changeEvent(QEvent* event) override;
    void resetCursorRects() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
    std::optional<QPoint> m_pressPoint;
    QPointer<QDrag> m_drag;
};

// One row of the library: the item's thumbnail beside a stack in which the information
// part gives way to the tool part while the pointer lies in the lower half of a ready
// item, drifting a few pixels with the pointer; warning and error controls for items in
// trouble. Main thread only.
class LibraryTableCellView : public ModelTableCellView<LibraryTableCellViewModel>, public InteractiveTableSubview {
    Q_OBJECT
    Q_PROPERTY(int imageConstant READ imageConstant WRITE setImageConstant)
    Q_PROPERTY(int stackConstant READ stackConstant WRITE setStackConstant)
    Q_PROPERTY(int stackSpacing READ stackSpacing WRITE setStackSpacing)

public:
    explicit LibraryTableCellView(QWidget* parent = nullptr);
    ~LibraryTableCellView() override;

    // Weak outlets, made with the cell.
    QPointer<LibraryTableCellImageView> thumbnailView;
    QPointer<platform::ui::StackView> stackView;
    QPointer<QWidget> warningView;
    QPointer<QWidget> errorView;
    QPointer<QAbstractButton> reportErrorButton;
    QPointer<QAbstractButton> showErrorButton;
    QPointer<QAbstractButton> retryButton;

    // The designed thumbnail size; the view is 2 pixels larger each way.
    static constexpr QSize designedThumbnailSize { 44, 44 };

    void setModel(std::shared_ptr<LibraryTableCellViewModel> model) override;

    std::optional<QPointF> mouseLocation() const override { return m_mouseLocation; }
    // Re-lays the cell, animated, when the height of the pointer changed.
    void setMouseLocation(std::optional<QPointF> location) override;

    std::shared_ptr<LibraryTableCellInfoViewController> infoViewController() const { return m_infoViewController; }
    std::shared_ptr<LibraryTableCellToolViewController> toolViewController() const { return m_toolViewController; }
    // The part the cell's layout now ties to its edge.
    CellLayout::Part currentPart() const;
    // How many times the cell was laid out for its state.
    int updateCount() const { return m_updateCount; }

    void ignoreErrors(QObject* sender);
    void showErrors(QObject* sender);
    void retry(QObject* sender);
    // Opens the support contact with the item's failure as the start of the e-mail.
    void reportErrors(QObject* sender);

    // Ends what the user started in this row before it shows another item or goes: a
    // rename is committed as losing the focus would, the item menu and the copy tip
    // close, a drag of the thumbnail is cancelled.
    void endInteractions();

    // Insets of the thumbnail and the stack from the edge of the current part: the top
    // for the information part, the bottom for the tool part.
    int imageConstant() const { return m_imageConstant; }
    void setImageConstant(int constant);
    int stackConstant() const { return m_stackConstant; }
    void setStackConstant(int constant);
    int stackSpacing() const;
    void setStackSpacing(int spacing);

protected:
    platform::reactive::DisposablePtr bind(const std::shared_ptr<LibraryTableCellViewModel>& model) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the cell out for its model's state and the pointer.
    void updateForState(bool animate);
    QWidget* infoView(bool create);
    QWidget* toolView(bool create);
    void setInfoViewController(std::shared_ptr<LibraryTableCellInfoViewController> controller);
    void layoutParts();
    // Moves the constants to the other edge so the frames on screen stay put.
    void tieTo(CellLayout::Part part);

    bindle::AutodisposablePtr m_harkline;
    std::shared_ptr<LibraryTableCellInfoViewController> m_infoViewController;
    std::shared_ptr<LibraryTableCellToolViewController> m_toolViewController;
    std::optional<QPointF> m_mouseLocation;
    // The edge pairs: exactly one is in force once the cell is made.
    bool m_infoPairActive = true;
    bool m_toolPairActive = false;
    int m_imageConstant = 0;
    int m_stackConstant = 0;
    int m_updateCount = 0;
};

// Adds the scenes of the cell's parts to the storyboard "library".
void addLibraryTableCellScenes(platform::ui::Storyboard& storyboard);

}
