#pragma once

// Header-only: the binaries that use it link Qt Network through the library they test.

#include "EventLoop.hpp"
#include "Process.hpp"
#include "TemporaryDirectory.hpp"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <string>

namespace support {

// `openssl s_server` on 127.0.0.1 with a certificate it signed itself, for checks that
// TLS is verified; stopped with the object. `ready()` tells whether it listens.
class SelfSignedTLSServer {
public:
    SelfSignedTLSServer()
    {
        if (run({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_directory.file("key.pem"), "-out",
                m_directory.file("cert.pem"), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" })
            != 0)
            return;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("openssl", { "s_server", "-accept", QString("127.0.0.1:%1").arg(m_port), "-cert", QString::fromStdString(m_directory.file("cert.pem")),
                                       "-key", QString::fromStdString(m_directory.file("key.pem")), "-quiet" });
        if (!m_process.waitForStarted(5000))
            return;
        m_ready = pumpUntil([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
            return socket.waitForConnected(100);
        }, std::chrono::seconds(10));
    }
    ~SelfSignedTLSServer() { stop(); }
    SelfSignedTLSServer(const SelfSignedTLSServer&) = delete;
    SelfSignedTLSServer& operator=(const SelfSignedTLSServer&) = delete;

    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(m_port); }

    // Ends the server; what it printed (the bytes it received among them).
    QByteArray stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
            m_output += m_process.readAll();
        }
        return m_output;
    }

private:
    TemporaryDirectory m_directory;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
    bool m_ready = false;
};

}
