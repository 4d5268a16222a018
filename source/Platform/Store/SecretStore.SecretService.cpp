#include "Platform/Store/SecretStore.hpp"

#include "Platform/Store/StoreError.hpp"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>

namespace platform::store {

namespace {

constexpr const char* serviceName = "Tavro 2";
constexpr auto jobTimeout = std::chrono::seconds(30);

bool secretServiceAnswers()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    auto activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

// The keychain jobs run on a thread of their own with an event loop; callers wait
// for their answer at most `jobTimeout`.
class SecretServiceBackend final : public SecretStore::Backend {
public:
    SecretServiceBackend()
    {
        m_thread.setObjectName(QStringLiteral("SecretStore"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }

    ~SecretServiceBackend() override
    {
        m_thread.quit();
        m_thread.wait();
    }

    std::string name() const override { return "Secret Service"; }

    std::optional<std::string> read(const std::string& key) override
    {
        return run<std::optional<std::string>>([key](std::shared_ptr<std::promise<std::optional<std::string>>> answer) {
            auto job = new QKeychain::ReadPasswordJob(QString::fromUtf8(serviceName));
            job->setKey(QString::fromStdString(key));
            QObject::connect(job, &QKeychain::Job::finished, [job, answer] {
                if (job->error() == QKeychain::NoError)
                    answer->set_value(job->textData().toStdString());
                else if (job->error() == QKeychain::EntryNotFound)
                    answer->set_value(std::nullopt);
                else
                    answer->set_exception(std::make_exception_ptr(failure(*job)));
            });
            job->start();
        });
    }

    void write(const std::string& key, const std::string& value) override
    {
        run<bool>([key, value](std::shared_ptr<std::promise<bool>> answer) {
            auto job = new QKeychain::WritePasswordJob(QString::fromUtf8(serviceName));
            job->setKey(QString::fromStdString(key));
            job->setTextData(QString::fromStdString(value));
            QObject::connect(job, &QKeychain::Job::finished, [job, answer] {
                if (job->error() == QKeychain::NoError)
                    answer->set_value(true);
                else
                    answer->set_exception(std::make_exception_ptr(failure(*job)));
            });
            job->start();
        });
    }

    void remove(const std::string& key) override
    {
        run<bool>([key](std::shared_ptr<std::promise<bool>> answer) {
            auto job = new QKeychain::DeletePasswordJob(QString::fromUtf8(serviceName));
            job->setKey(QString::fromStdString(key));
            QObject::connect(job, &QKeychain::Job::finished, [job, answer] {
                if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
                    answer->set_value(true);
                else
                    answer->set_exception(std::make_exception_ptr(failure(*job)));
            });
            job->start();
        });
    }

private:
    static StoreError failure(const QKeychain::Job& job)
    {
        return StoreError(StoreError::Kind::keyring, "the Secret Service failed: " + job.errorString().toStdString());
    }

    template<typename Result, typename Start>
    Result run(Start start)
    {
        auto answer = std::make_shared<std::promise<Result>>();
        auto future = answer->get_future();
        QMetaObject::invokeMethod(&m_context, [answer, start] { start(answer); }, Qt::QueuedConnection);
        if (future.wait_for(jobTimeout) != std::future_status::ready)
            throw StoreError(StoreError::Kind::keyring, "the Secret Service did not answer within 30 s");
        return future.get();
    }

    QThread m_thread;
    QObject m_context;
};

}

std::unique_ptr<SecretStore::Backend> SecretStore::secretServiceBackend()
{
    if (!QCoreApplication::instance() || !secretServiceAnswers())
        return nullptr;
    return std::make_unique<SecretServiceBackend>();
}

}
