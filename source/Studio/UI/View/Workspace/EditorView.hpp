#pragma once

// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Bindle/Autodisposable.hpp"
#include "Studio/Workspace/Editor/Editor.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace studio {

class CropView;
class PlayerView;

// The workspace's editing overlay: a crop view covering it, shown only while the
// editor view itself is shown and has an editor. Enables the editor's selector
// accordingly and gives it the crop view and the player view as its UI. Main thread only.
class EditorView : public QWidget {
public:
    explicit EditorView(QWidget* parent = nullptr);
    ~EditorView() override;

    CropView* cropView() const { return m_cropView; }

    const std::shared_ptr<Editor>& editor() const { return m_editor; }
    // Follows the new editor's state, then refreshes.
    void setEditor(std::shared_ptr<Editor> editor);

    PlayerView* playerView() const;
    // Held weakly; refreshes.
    void setPlayerView(PlayerView* playerView);

    // Hiding or showing refreshes what the overlay shows and the selector.
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initSubviews();
    void configure(PlayerView& playerView);
    // Recomputes the crop view's visibility and the selector's state and UI.
    void update();

    bindle::AutodisposablePtr m_harkline;
    CropView* m_cropView = nullptr;
    std::shared_ptr<Editor> m_editor;
    QPointer<PlayerView> m_playerView;
};

}
