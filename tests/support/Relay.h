#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <list>
#include <vector>

namespace TestSupport {

// A relay of the test's own on 127.0.0.1 between the program and a server, served by the
// test's event loop. It forwards both ways until it goes quiet: then it keeps every
// connection open and forwards nothing, as a frozen VPN or router does, so that the
// program's keepalives still see a live peer. Resumed, it forwards again on new connections;
// those it held back are closed, their streams being broken. cut() ends every connection at
// once, as a server restarting does.
class Relay : public QObject
{
public:
    Relay(const QString &serverLocation, QObject *parent = nullptr)
        : QObject(parent)
        , m_server(serverLocation)
    {
        m_listening = m_listener.listen(QHostAddress::LocalHost);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    ~Relay() override { cut(); }

    bool isListening() const { return m_listening; }
    // The server's address, through the relay.
    QString location() const
    {
        QUrl url(m_server);
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_listener.serverPort());
        return url.toString();
    }
    QString place() const { return QStringLiteral("127.0.0.1:%1").arg(m_listener.serverPort()); }

    void setQuiet(bool quiet)
    {
        m_quiet = quiet;
        if (quiet)
            return;
        for (Pair &pair : m_pairs) {
            if (pair.held)
                close(pair);
        }
        tidy();
    }
    void cut()
    {
        for (Pair &pair : m_pairs)
            close(pair);
        tidy();
    }
    // Connections accepted so far, and open now.
    int accepted() const { return m_accepted; }
    // Of the connections accepted after the first `count`, how many their client closed.
    int closedByClientAfter(int count) const
    {
        return int(std::count_if(m_closedByClient.cbegin(),
                                 m_closedByClient.cend(),
                                 [count](int serial) { return serial > count; }));
    }
    int open()
    {
        tidy();
        return int(m_pairs.size());
    }

private:
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        bool held = false;
        int serial = 0;
    };

    void accept()
    {
        while (QTcpSocket *client = m_listener.nextPendingConnection()) {
            ++m_accepted;
            auto *server = new QTcpSocket(this);
            m_pairs.push_back({client, server, false, m_accepted});
            Pair *pair = &m_pairs.back();
            const QUrl url(m_server);
            server->connectToHost(url.host(), quint16(url.port(5432)));
            connect(client, &QTcpSocket::readyRead, this, [this, pair] {
                forward(*pair, pair->client, pair->server);
            });
            connect(server, &QTcpSocket::readyRead, this, [this, pair] {
                forward(*pair, pair->server, pair->client);
            });
            const auto clientGone = [this, pair] {
                m_closedByClient.push_back(pair->serial);
                close(*pair);
            };
            connect(client, &QTcpSocket::disconnected, this, clientGone);
            connect(client, &QTcpSocket::errorOccurred, this, clientGone);
            connect(server, &QTcpSocket::disconnected, this, [this, pair] { close(*pair); });
            connect(server, &QTcpSocket::errorOccurred, this, [this, pair] { close(*pair); });
        }
    }
    void forward(Pair &pair, QTcpSocket *from, QTcpSocket *to)
    {
        if (!from || !to)
            return;
        const QByteArray data = from->readAll();
        if (m_quiet) {
            pair.held = true;
            return;
        }
        to->write(data);
    }
    void close(Pair &pair)
    {
        for (QTcpSocket *socket : {pair.client.data(), pair.server.data()}) {
            if (!socket)
                continue;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        pair.client = nullptr;
        pair.server = nullptr;
    }
    // Pairs are removed outside their sockets' signals, which refer to them.
    void tidy()
    {
        m_pairs.remove_if([](const Pair &pair) { return !pair.client && !pair.server; });
    }

    QString m_server;
    QTcpServer m_listener;
    bool m_listening = false;
    bool m_quiet = false;
    int m_accepted = 0;
    std::vector<int> m_closedByClient;
    std::list<Pair> m_pairs;
};

} // namespace TestSupport
