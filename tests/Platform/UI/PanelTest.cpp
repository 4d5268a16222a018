#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

// Runs the panel modally, aborted after a bound should the test's own stop never come.
ModalResponse runBounded(ModalPanel& panel)
{
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { Application::shared().abortModal(); });
    bound.start(5000);
    return panel.runModal();
}

class OpenPanelTest : public support::WidgetTest {
protected:
    OpenPanelTest()
    {
        std::filesystem::path root = directory.path();
        folder = QString::fromStdString((root / "Recordings").string());
        file = QString::fromStdString((root / "clip.mov").string());
        std::filesystem::create_directory(root / "Recordings");
        std::ofstream(root / "clip.mov") << "x";
    }
    support::TemporaryDirectory directory;
    QString folder, file;
};

TEST_F(OpenPanelTest, OkGivesTheChosenFoldersAndFilesInOrder)
{
    auto panel = OpenPanel::make();
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(true);
    panel->setDirectoryURL(QUrl::fromLocalFile(QString::fromStdString(directory.path())));
    foundation::MainQueue::async([this] {
        ASSERT_NE(OpenPanel::shown(), nullptr);
        OpenPanel::shown()->choose({ QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file) });
        OpenPanel::shown()->ok();
    });
    EXPECT_EQ(runBounded(*panel), modalResponse::OK);
    EXPECT_EQ(panel->urls(), (std::vector<QUrl> { QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file) }));
    EXPECT_EQ(OpenPanel::shown(), nullptr);
}

TEST_F(OpenPanelTest, CancelGivesNothing)
{
    auto panel = OpenPanel::make();
    foundation::MainQueue::async([this] {
        OpenPanel::shown()->choose({ QUrl::fromLocalFile(file) });
        OpenPanel::shown()->cancel();
    });
    EXPECT_EQ(runBounded(*panel), modalResponse::cancel);
    EXPECT_TRUE(panel->urls().empty());
}

TEST_F(OpenPanelTest, WhatCannotBeChosenIsLeftOut)
{
    auto panel = OpenPanel::make();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    foundation::MainQueue::async([this] {
        OpenPanel::shown()->choose({ QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder) });
        OpenPanel::shown()->ok();
    });
    EXPECT_EQ(runBounded(*panel), modalResponse::OK);
    EXPECT_EQ(panel->urls(), std::vector<QUrl>(1, QUrl::fromLocalFile(folder)));
}

class AlertTest : public support::WidgetTest { };

TEST_F(AlertTest, ButtonsAnswerInTheOrderAdded)
{
    auto alert = Alert::make();
    alert->setMessageText("Delete the recording?");
    alert->addButton("Delete");
    auto* keep = alert->addButton("Keep");
    foundation::MainQueue::async([keep] { keep->click(); });
    EXPECT_EQ(runBounded(*alert), 1001);
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertTest, TextsFromOutsideStayPlain)
{
    auto alert = Alert::make();
    alert->setMessageText("<i>Upload</i> failed");
    alert->setInformativeText("<b>x</b>");
    auto labels = alert->messageBox()->findChildren<QLabel*>();
    bool informativeShownLiterally = false;
    for (auto* label : labels) {
        if (label->text() == "<b>x</b>") {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            informativeShownLiterally = true;
        }
        if (label->text() == "<i>Upload</i> failed") {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(informativeShownLiterally);
    EXPECT_EQ(alert->informativeText(), "<b>x</b>");
}

TEST_F(AlertTest, WithoutButtonsOneOkAnswersTheFirstResponse)
{
    auto alert = Alert::make();
    alert->setAlertStyle(Alert::Style::critical);
    // Clicked while shown: the box holds that one button and no standard one of its own.
    std::size_t shownButtons = 0;
    foundation::MainQueue::async([&alert, &shownButtons] {
        shownButtons = alert->messageBox()->findChildren<QPushButton*>().size();
        alert->buttons().front()->click();
    });
    EXPECT_EQ(runBounded(*alert), Alert::firstButtonReturn);
    EXPECT_EQ(shownButtons, 1u);
    ASSERT_EQ(alert->buttons().size(), 1u);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    EXPECT_EQ(alert->messageBox()->icon(), QMessageBox::Critical);
}

class WorkspaceTest : public support::WidgetTest {
protected:
    WorkspaceTest()
    {
        Workspace::shared().setOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        warnings().clear();
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg)
                warnings().push_back(message.toStdString());
        });
    }
    ~WorkspaceTest() override
    {
        qInstallMessageHandler(previousHandler);
        Workspace::shared().setOpener(nullptr);
    }
    static std::vector<std::string>& warnings()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    std::vector<QUrl> opened;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(WorkspaceTest, OnlyWebAndMailLinksOpen)
{
    EXPECT_TRUE(Workspace::shared().open(QUrl("https://tavro.example/help")));
    EXPECT_TRUE(Workspace::shared().open(QUrl("mailto:support@tavro.example")));
    struct Case {
        const char* url;
        const char* line;
    };
    const Case refused[] {
        { "file:///etc/passwd", "Refusing to open URL with scheme file." },
        { "javascript:alert(1)", "Refusing to open URL with scheme javascript." },
        { "tavro://x", "Refusing to open URL with scheme tavro." },
    };
    for (const auto& entry : refused) {
        warnings().clear();
        EXPECT_FALSE(Workspace::shared().open(QUrl(entry.url))) << entry.url;
        EXPECT_EQ(warnings(), std::vector<std::string> { entry.line });
    }
    EXPECT_EQ(opened, (std::vector<QUrl> { QUrl("https://tavro.example/help"), QUrl("mailto:support@tavro.example") }));
}

TEST_F(WorkspaceTest, FilesTheApplicationNamesOpenAsFileURLs)
{
    support::TemporaryDirectory directory;
    auto path = QString::fromStdString(directory.path());
    EXPECT_TRUE(Workspace::shared().openFile(path));
    EXPECT_EQ(opened, std::vector<QUrl>(1, QUrl::fromLocalFile(path)));
    EXPECT_FALSE(Workspace::shared().icon(path).isNull());
    EXPECT_FALSE(Workspace::shared().icon(path + "/missing.mov").isNull());
}

}}
}
