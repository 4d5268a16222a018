#pragma once

#include "Support/EventLoop.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace support {

// A second program's lines, read as they come while the event loop runs.
class PeerProcess {
public:
    PeerProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setReadChannel(QProcess::StandardOutput);
        process.start(program, arguments);
        process.waitForStarted(10000);
    }
    ~PeerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    void send(const QString& line)
    {
        process.write((line + QLatin1Char('\n')).toUtf8());
        process.waitForBytesWritten(5000);
    }

    // The first unread line starting with `prefix`, the lines before it passed over;
    // none when none came within `bound`.
    std::optional<QString> await(const QString& prefix, std::chrono::milliseconds bound = std::chrono::minutes(2))
    {
        std::optional<QString> found;
        support::pumpUntil(
            [&] {
                while (process.canReadLine())
                    lines.push_back(QString::fromUtf8(process.readLine()).trimmed());
                while (next < lines.size()) {
                    const QString& line = lines[next++];
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return process.state() == QProcess::NotRunning && !process.canReadLine();
            },
            bound);
        return found;
    }

    int count(const QString& prefix)
    {
        while (process.canReadLine())
            lines.push_back(QString::fromUtf8(process.readLine()).trimmed());
        int result = 0;
        for (const auto& line : lines)
            result += line.startsWith(prefix) ? 1 : 0;
        return result;
    }

    QProcess process;
    std::vector<QString> lines;
    std::size_t next = 0;
};

}
