#include "Tavro/UI/Component/Component.PresenterView.hpp"

#include "Platform/UI/ViewController.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QLabel>

#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using Log = std::vector<std::string>;

class Logged : public platform::ui::ViewController {
public:
    Logged(std::string name, Log* log) : m_name(std::move(name)), m_log(log) { }

protected:
    void loadView() override { setView(new QLabel(QString::fromStdString(m_name))); }
    void viewWillAppear() override { m_log->push_back(m_name + ".willAppear"); }
    void viewDidAppear() override { m_log->push_back(m_name + ".didAppear"); }
    void viewWillDisappear() override { m_log->push_back(m_name + ".willDisappear"); }
    void viewDidDisappear() override { m_log->push_back(m_name + ".didDisappear"); }

private:
    std::string m_name;
    Log* m_log;
};

class PresenterViewTest : public support::WidgetTest {
protected:
    PresenterViewTest()
    {
        presenter.resize(240, 120);
        presenter.show();
    }
    std::vector<QWidget*> children() const
    {
        auto found = presenter.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return { found.begin(), found.end() };
    }

    Log log;
    PresenterView presenter;
};

TEST_F(PresenterViewTest, ShowsOneControllerAtATimeFillingThePresenter)
{
    auto a = platform::ui::ViewController::make<Logged>("A", &log);
    auto b = platform::ui::ViewController::make<Logged>("B", &log);
    presenter.setPresent(a);
    support::writeScreenshot(presenter, "A");
    log.clear();
    presenter.setPresent(b);
    EXPECT_EQ(log, (Log { "A.willDisappear", "A.didDisappear", "B.willAppear", "B.didAppear" }));
    EXPECT_EQ(children(), std::vector<QWidget*> { b->view() });
    EXPECT_EQ(a->view()->parentWidget(), nullptr);
    EXPECT_FALSE(a->parent());
    EXPECT_FALSE(b->parent());

    presenter.resize(300, 200);
    support::EventLoop::processPending();
    EXPECT_EQ(b->view()->geometry(), presenter.rect());
    support::writeScreenshot(presenter, "B");

    // The same one again is hidden and shown again.
    log.clear();
    presenter.setPresent(b);
    EXPECT_EQ(log, (Log { "B.willDisappear", "B.didDisappear", "B.willAppear", "B.didAppear" }));
    EXPECT_EQ(children(), std::vector<QWidget*> { b->view() });
    EXPECT_TRUE(b->view()->isVisible());

    // One presented before, hidden while another was shown, shows again.
    presenter.setPresent(a);
    EXPECT_TRUE(a->view()->isVisible());
    EXPECT_FALSE(b->view()->isVisible());
    EXPECT_EQ(a->view()->geometry(), presenter.rect());
}

TEST_F(PresenterViewTest, PresentingNoneLeavesItEmptyAndKeepsNothing)
{
    std::weak_ptr<platform::ui::ViewController> weak;
    {
        auto b = platform::ui::ViewController::make<Logged>("B", &log);
        weak = b;
        presenter.setPresent(b);
    }
    EXPECT_FALSE(weak.expired());
    presenter.setPresent(nullptr);
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(log.back(), "B.didDisappear");
}

TEST_F(PresenterViewTest, HideLeavesAViewThatLivesElsewhere)
{
    auto a = platform::ui::ViewController::make<Logged>("A", &log);
    QWidget elsewhere;
    a->view()->setParent(&elsewhere);
    presenter.hide(a);
    EXPECT_EQ(a->view()->parentWidget(), &elsewhere);
}

}}
}
