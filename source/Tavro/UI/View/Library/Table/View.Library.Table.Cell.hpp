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

#include <memory>
#include <optional>
#include <string>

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

// Adds the scenes of the cell's parts to the storyboard "library".
void addLibraryTableCellScenes(platform::ui::Storyboard& storyboard);

}
