#include "viewer/qt/instance_channel.h"

#include <QLocalSocket>

#include "viewer/app/single_instance.h"

namespace lumo {

namespace {

// The reply that tells a second instance its file has been opened.
constexpr char kDone = 'K';
// How long a second instance waits for each step before it gives up on the first.
constexpr int kConnectMs = 1000;
constexpr int kOpenMs = 10000;

} // namespace

bool InstanceServer::Listen(const std::string& socketPath)
{
    if (socketPath.empty()) {
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromLocal8Bit(socketPath.c_str());
    if (!server_->listen(name)) {
        // Nobody answered on it (we were asked to start), so it is a leftover.
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) {
            return false;
        }
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            auto receiver = std::make_shared<ForwardReceiver>();
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            auto handle = [this, client, receiver] {
                const QByteArray bytes = client->readAll();
                std::vector<ForwardReceiver::Request> requests;
                const bool good = receiver->Feed(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                 static_cast<size_t>(bytes.size()), requests);
                for (const ForwardReceiver::Request& request : requests) {
                    if (!request.open) {
                        forwardBuffer_ = request.text;
                        continue;
                    }
                    shell_.OnForwarded(forwardBuffer_);
                    if (client->state() == QLocalSocket::ConnectedState) {
                        client->write(&kDone, 1);
                        client->flush();
                    }
                }
                if (!good) {
                    client->abort();
                }
            };
            QObject::connect(client, &QLocalSocket::readyRead, client, handle);
            // Bytes that came with the connection itself raise no signal of their own.
            if (client->bytesAvailable() > 0) {
                handle();
            }
        }
    });
    return true;
}

bool ForwardToRunningInstance(const std::string& socketPath, const std::string& text)
{
    if (socketPath.empty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(socketPath.c_str()));
    if (!socket.waitForConnected(kConnectMs)) {
        return false;
    }
    const std::vector<uint8_t> wire = EncodeForward(text);
    socket.write(reinterpret_cast<const char*>(wire.data()), static_cast<qint64>(wire.size()));
    socket.waitForBytesWritten(kConnectMs);
    // The first instance answers once it has opened the file; a slow open still counts as handed over.
    socket.waitForReadyRead(kOpenMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace lumo
