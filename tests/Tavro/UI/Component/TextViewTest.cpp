#include "Tavro/UI/Component/Component.TextView.hpp"

#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

class TextViewTest : public support::WidgetTest {
protected:
    TextViewTest()
    {
        textView = new TextView;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(textView);
        layout->addStretch();
        window.resize(300, 300);
        window.show();
        support::EventLoop::processPending();
    }
    int hint() const { return textView->sizeHint().height(); }

    QWidget window;
    TextView* textView;
};

TEST_F(TextViewTest, TheSizeHintFollowsTheTextAsItIsTyped)
{
    textView->setFocus();
    QTest::keyClicks(textView, "first line");
    int one = hint();
    double spacing = QFontMetricsF(textView->document()->defaultFont()).lineSpacing();
    QTest::keyClick(textView, Qt::Key_Return);
    QTest::keyClicks(textView, "second");
    support::EventLoop::processPending();
    EXPECT_NEAR(hint() - one, spacing, 1.0);
    // The layout holding it gave it the new height.
    EXPECT_EQ(textView->height(), hint());
    support::writeScreenshot(window, "two-lines");

    for (int i = 0; i < 7; ++i)
        QTest::keyClick(textView, Qt::Key_Backspace);
    EXPECT_EQ(hint(), one);
}

TEST_F(TextViewTest, ANarrowerWidthWrapsTheTextAndRaisesTheHint)
{
    textView->setPlainText("A long line of words that wraps once the view becomes narrow enough to need it");
    support::EventLoop::processPending();
    int wide = hint();
    support::writeScreenshot(window, "wide");
    window.resize(150, 300);
    support::EventLoop::processPending();
    EXPECT_GT(hint(), wide);
    EXPECT_EQ(textView->height(), hint());
    support::writeScreenshot(window, "narrow");
}

}}
}
