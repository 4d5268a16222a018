#include "Platform/UI/Application.hpp"
#include "Platform/UI/Menu.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowController.hpp"
#include "Support/WidgetApplication.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include <chrono>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// Responders that answer the selectors a test gives them and log who performed.
template<class Base>
class Answering : public Base {
public:
    void answer(const QString& selector, Log* log, std::string name)
    {
        this->Responder::addAction(selector, [log, name, selector](QObject*) { log->push_back(name + " " + selector.toStdString()); });
    }
};

class AnsweringController : public Answering<ViewController> {
public:
    Responder* supplemental = nullptr;

protected:
    Responder* supplementalTarget(const QString&, QObject*) override { return supplemental; }
};

using AnsweringWindowController = Answering<WindowController>;
struct AnsweringDelegate : Answering<Responder>, ApplicationDelegate { };
using Helper = Answering<Responder>;

// Focus in a line edit inside B's view inside A's view; window W of controller WC;
// application delegate D.
struct ChainScene {
    ChainScene()
    {
        a = ViewController::make<AnsweringController>();
        b = ViewController::make<AnsweringController>();
        auto* outer = new QVBoxLayout(a->view());
        outer->addWidget(b->view());
        a->addChild(b);
        field = new QLineEdit;
        (new QVBoxLayout(b->view()))->addWidget(field);
        wc = WindowController::make<AnsweringWindowController>();
        wc->setContentViewController(a);
        delegate = std::make_shared<AnsweringDelegate>();
        Application::shared().setDelegate(delegate);
        wc->showWindow(nullptr);
        support::pumpUntil([&] { return wc->window()->isKeyWindow(); }, 60s);
        field->setFocus();
        support::pumpUntil([&] { return wc->window()->firstResponder() == field; }, 60s);
    }
    ~ChainScene() { wc->close(); }

    Log log;
    std::shared_ptr<AnsweringController> a, b;
    std::shared_ptr<AnsweringWindowController> wc;
    std::shared_ptr<AnsweringDelegate> delegate;
    QLineEdit* field = nullptr;
};

class ResponderChainTest : public support::WidgetTest {
protected:
    ChainScene scene;
    Log& log = scene.log;
    std::shared_ptr<AnsweringController>& a = scene.a;
    std::shared_ptr<AnsweringController>& b = scene.b;
    std::shared_ptr<AnsweringWindowController>& wc = scene.wc;
    std::shared_ptr<AnsweringDelegate>& delegate = scene.delegate;
    QLineEdit*& field = scene.field;
};

TEST_F(ResponderChainTest, AnActionGoesToTheFirstLinkThatAnswers)
{
    ASSERT_TRUE(wc->window()->isKeyWindow());
    ASSERT_EQ(wc->window()->firstResponder(), field);
    struct Case {
        std::vector<std::string> answering;
        std::string performer;
    };
    const std::vector<Case> cases {
        { { "B", "A", "WC", "D" }, "B" },
        { { "A", "WC", "D" }, "A" },
        { { "WC", "D" }, "WC" },
        { { "D" }, "D" },
    };
    for (const auto& entry : cases) {
        // Fresh responders for each row, so that no answer carries over.
        ChainScene fixture;
        for (const auto& name : entry.answering) {
            if (name == "A")
                fixture.a->answer("zoomIn:", &fixture.log, name);
            else if (name == "B")
                fixture.b->answer("zoomIn:", &fixture.log, name);
            else if (name == "WC")
                fixture.wc->answer("zoomIn:", &fixture.log, name);
            else
                fixture.delegate->answer("zoomIn:", &fixture.log, name);
        }
        EXPECT_TRUE(Application::shared().sendAction("zoomIn:", nullptr, nullptr)) << entry.performer;
        EXPECT_EQ(fixture.log, Log { entry.performer + " zoomIn:" });
    }
}

TEST_F(ResponderChainTest, NobodyAnsweringSendsNothingAndDisablesTheItem)
{
    EXPECT_FALSE(Application::shared().sendAction("zoomIn:", nullptr, nullptr));
    MenuItem item("Zoom In", "zoomIn:");
    item.validate();
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(log.empty());
}

TEST_F(ResponderChainTest, AnExplicitTargetThatDoesNotRespondIsNotPassedOver)
{
    b->answer("zoomIn:", &log, "B");
    Helper target;
    EXPECT_FALSE(Application::shared().sendAction("zoomIn:", &target, nullptr));
    EXPECT_TRUE(log.empty());
    target.answer("zoomIn:", &log, "target");
    EXPECT_TRUE(Application::shared().sendAction("zoomIn:", &target, nullptr));
    EXPECT_EQ(log, Log { "target zoomIn:" });
}

TEST_F(ResponderChainTest, ASupplementalTargetAnswersForItsLink)
{
    Helper helper;
    helper.answer("copy:", &log, "helper");
    a->supplemental = &helper;
    wc->answer("copy:", &log, "WC");
    EXPECT_EQ(Application::shared().target("copy:", nullptr, nullptr), &helper);
    EXPECT_TRUE(Application::shared().sendAction("copy:", nullptr, nullptr));
    EXPECT_EQ(log, Log { "helper copy:" });
}

TEST_F(ResponderChainTest, TheChainRunsFromTheFocusToTheApplication)
{
    auto chain = Application::shared().responderChain();
    std::vector<Responder*> expected { b.get(), a.get(), wc->window().get(), wc.get(), &Application::shared(), delegate.get() };
    EXPECT_EQ(chain, expected);
}

TEST_F(ResponderChainTest, WithNoViewFocusedTheContentStandsInForOne)
{
    // Only the content's own controller: its view is the content view.
    wc->window()->makeFirstResponder(nullptr);
    ASSERT_EQ(wc->window()->firstResponder(), wc->window().get());
    auto chain = Application::shared().responderChain();
    std::vector<Responder*> expected { a.get(), wc->window().get(), wc.get(), &Application::shared(), delegate.get() };
    EXPECT_EQ(chain, expected);
    Helper helper;
    a->supplemental = &helper;
    helper.answer("zoomIn:", &log, "helper");
    EXPECT_TRUE(Application::shared().sendAction("zoomIn:", nullptr, nullptr)) << "through the content's supplemental target";
    EXPECT_EQ(log, Log { "helper zoomIn:" });
}

}}
}
