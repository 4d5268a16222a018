#pragma once

#include "Platform/UI/Forward.hpp"
#include "Platform/UI/NibAwaking.hpp"
#include "Platform/UI/Responder.hpp"

#include <QObject>
#include <QString>

#include <any>
#include <memory>

namespace platform::foundation {
class DocumentBase;
}

namespace platform::ui {

// Owns a window: made on first read by loadWindow (or set by its scene), then
// windowDidLoad. Main thread only.
class WindowController : public QObject, public NibAwaking, public Responder, public std::enable_shared_from_this<WindowController> {
    Q_OBJECT

public:
    template<class T = WindowController, class... Arguments>
    static std::shared_ptr<T> make(Arguments&&... arguments)
    {
        std::shared_ptr<T> controller(new T(std::forward<Arguments>(arguments)...));
        controller->initialize();
        return controller;
    }
    ~WindowController() override;

    std::shared_ptr<Window> window();
    void setWindow(std::shared_ptr<Window> window);
    bool isWindowLoaded() const { return m_window != nullptr; }

    std::shared_ptr<ViewController> contentViewController();
    void setContentViewController(std::shared_ptr<ViewController> controller);

    // Orders the window front and makes it key, with the appearance hooks.
    virtual void showWindow(QObject* sender);
    virtual void close();

    // The document whose window this is (weak): the document sets it when it adds
    // this controller and clears it when it removes it. A loaded window takes the
    // document's name (its file's, without the extension) as its title.
    std::shared_ptr<foundation::DocumentBase> document() const { return m_document.lock(); }
    void setDocument(std::weak_ptr<foundation::DocumentBase> document);
    // What a document reads and writes through its window controllers: the content
    // view controller's represented object (empty without a content controller).
    std::any contentRepresentedObject();
    void setContentRepresentedObject(std::any object);

    QString windowFrameAutosaveName() const { return m_windowFrameAutosaveName; }
    void setWindowFrameAutosaveName(QString name);
    std::shared_ptr<Storyboard> storyboard() const { return m_storyboard; }

protected:
    WindowController();
    virtual void initialize() { }
    virtual void loadWindow();
    virtual void windowDidLoad() { }

private:
    friend class Storyboard;
    std::shared_ptr<Window> m_window;
    bool m_windowDidLoadRan = false;
    QString m_windowFrameAutosaveName;
    // Held, so a controller keeps its scenes and segues when its storyboard is registered anew.
    std::shared_ptr<Storyboard> m_storyboard;
    std::weak_ptr<foundation::DocumentBase> m_document;
};

}
