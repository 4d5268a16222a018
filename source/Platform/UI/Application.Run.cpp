// First: the reactive headers name parameters `signals`, which Qt's keyword macro
// (this library keeps Qt's keywords) would rewrite.
#include "Platform/System/RunningApplications.hpp"

#include "Platform/UI/Application.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/MainThread.hpp"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform::ui {

namespace {

constexpr std::array endingSignals { SIGTERM, SIGINT, SIGHUP };

// The self-pipe: the handler only writes a byte, the event loop reads it on the main
// thread. Made once per process.
int signalPipe[2] = { -1, -1 };

void noteSignal(int)
{
    int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request to end; nothing more to say.
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Routes the ending signals to `terminate` for as long as the object lives, then puts
// the previous handlers back.
class SignalRoute {
public:
    SignalRoute()
    {
        if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            std::perror("Cannot watch for signals");
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) { }
            Application::shared().terminate(nullptr);
        });
        struct sigaction action {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t index = 0; index < endingSignals.size(); ++index)
            ::sigaction(endingSignals[index], &action, &m_previous[index]);
        m_installed = true;
    }

    ~SignalRoute()
    {
        if (!m_installed)
            return;
        for (std::size_t index = 0; index < endingSignals.size(); ++index)
            ::sigaction(endingSignals[index], &m_previous[index], nullptr);
    }

    SignalRoute(const SignalRoute&) = delete;
    SignalRoute& operator=(const SignalRoute&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::array<struct sigaction, endingSignals.size()> m_previous {};
    bool m_installed = false;
};

// Qt's xcb platform ends the process with exit() once the X connection breaks (the
// server went away): static destructors would then run while the queues, clocks,
// encoders and the network thread are still at work, and free what they use. Its
// warning comes first, through the message handler: seen there, the program ends as
// a terminate would, at the quick exit instead (the delegate's last word, the
// defaults written, every stream flushed, no destructor run).
QtMessageHandler chainedMessageHandler = nullptr;
std::atomic<bool> displayConnectionLost { false };

void watchDisplayConnection(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (chainedMessageHandler)
        chainedMessageHandler(type, context, message);
    if (!message.startsWith(QLatin1String("The X11 connection broke")) || displayConnectionLost.exchange(true))
        return;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (auto delegate = Application::shared().delegate())
            delegate->applicationWillTerminate();
    }
    Application::quickExit(1);
}

// Over whatever handler the launch installed (the log's), so both see each message.
void installDisplayConnectionWatch()
{
    auto previous = qInstallMessageHandler(watchDisplayConnection);
    if (previous != watchDisplayConnection)
        chainedMessageHandler = previous;
}

// The instance of the last run, kept to the end of the process: its owned objects may
// be in use by queued blocks until then.
std::shared_ptr<Application>& runningInstance()
{
    static auto* instance = new std::shared_ptr<Application>();
    return *instance;
}

}

void Application::makeApplication(int& argc, char** argv)
{
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 0);
        // Kept to the end of the process: static destructors of network and media
        // helpers need an application while they wind down.
        new QApplication(argc, argv);
    }
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // A tray program: closing its last window ends nothing.
    QApplication::setQuitOnLastWindowClosed(false);
}

int Application::runLoop(const std::shared_ptr<Application>& application)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    runningInstance() = application;
    if (auto identifier = application->bundleIdentifier())
        platform::system::RunningApplications::shared()->registerCurrent(*identifier);
    SignalRoute route;
    auto urls = urlsOfArguments(QCoreApplication::arguments().mid(1));
    std::weak_ptr<Application> weak = application;
    QTimer::singleShot(0, qApp, [weak, urls] {
        auto self = weak.lock();
        if (!self)
            return;
        self->finishLaunching();
        installDisplayConnectionWatch();
        if (!urls.empty())
            self->openURLs(urls);
    });
    return QCoreApplication::exec();
}

std::vector<QUrl> Application::urlsOfArguments(const QStringList& arguments)
{
    std::vector<QUrl> urls;
    for (const auto& argument : arguments) {
        if (argument.isEmpty())
            continue;
        QUrl url(argument, QUrl::StrictMode);
        // "C:" style or bare words are paths; a URL needs a scheme and something after it.
        if (url.isValid() && url.scheme().size() > 1 && !url.isRelative() && argument.contains(QStringLiteral(":/")))
            urls.push_back(url);
        else
            urls.push_back(QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument)));
    }
    return urls;
}

void Application::quickExit(int code)
{
    platform::foundation::UserDefaults::standard()->synchronize();
    std::fflush(nullptr);
    std::quick_exit(code);
}

}
