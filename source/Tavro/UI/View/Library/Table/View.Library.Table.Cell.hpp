#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.ProgressIndicator.hpp"
#include "Tavro/UI/Component/Component.TextField.hpp"
#include "Tavro/UI/View.Model.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Model.hpp"

#include "Platform/UI/StackView.hpp"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <QMouseEvent>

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
// rectangle behind the text. No frame, no background.
class FilenameTextField : public EditingTextField {
    Q_OBJECT

public:
    explicit FilenameTextField(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void textDidChange() override;
    void paintEvent(QPaintEvent* event) override;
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

    bool m_isEditable = false;
};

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
};

namespace cell {

// A picture of `view` placed below it in its superview that swells to 1.6 times its size
// in 1/6 s and fades out over 0.25 s, while the view fades back in; the picture then
// removes itself. Nothing without a superview or a picture.
void bubble(QWidget& view);

}

// Adds the scenes of the cell's parts to the storyboard "library".
void addLibraryTableCellScenes(platform::ui::Storyboard& storyboard);

}
