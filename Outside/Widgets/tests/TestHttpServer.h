// A small HTTP server on 127.0.0.1 for tests of downloads: nothing leaves the machine.
#pragma once

#include "Base/Text/String.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace KALTO::Testing
{
/// Every connection gets the same one reply, by the server's mode, once its request has arrived.
class TestServer : public QObject
{
  public:
    enum Mode
    {
        e_with_length,
        e_without_length,
        e_not_found,
        e_stall,
        e_cut_short,
        /// A "302 Found" to the body, taken as the address.
        e_redirect
    };

    TestServer(Mode mode, QByteArray body) : m_mode(mode), m_body(std::move(body))
    {
        connect(&m_server, &QTcpServer::newConnection, this,
                [this]
                {
                    while (QTcpSocket* socket = m_server.nextPendingConnection())
                    {
                        socket->setParent(this);
                        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                    }
                });
        m_server.listen(QHostAddress::LocalHost);
    }

    String address(char const* path = "/item") const
    {
        return String(
            QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path).toUtf8().constData());
    }

    /// How many requests were answered.
    [[nodiscard]] int answered() const { return m_answered; }

  private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        if (request.contains("\r\n\r\n"))
            return;
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        ++m_answered;
        QByteArray const length = QByteArray::number(m_body.size());
        switch (m_mode)
        {
        case e_with_length:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n" + m_body);
            break;
        case e_without_length:
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + m_body);
            break;
        case e_not_found:
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            break;
        case e_stall:
            // Headers and a little of the body, then silence with the connection open.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + m_body.left(10));
            socket->flush();
            return;
        case e_cut_short:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n" +
                          m_body.left(m_body.size() / 2));
            break;
        case e_redirect:
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_body +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        socket->flush();
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Mode m_mode;
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_requests;
    int m_answered = 0;
};
} // namespace KALTO::Testing
