// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace velmora::test {

// The certificates made at build time: a test authority and two server certificates it
// signed, one for 127.0.0.1 and localhost, one for another host name.
struct TestCerts
{
    static QSslCertificate authority();
    static QSslCertificate server();
    static QSslKey serverKey();
    static QSslCertificate otherHost();
    static QSslKey otherHostKey();
};

// A scriptable game server on 127.0.0.1: plain HTTP routes and the WebSocket at /ws on one
// port, optionally over TLS. By default /ws is served by QWebSocketServer; it can instead
// refuse with a status, answer garbage, never answer, or speak raw frames that the test
// writes itself. It records every request and every client message as raw text.
class TestServer : public QObject
{
    Q_OBJECT
public:
    enum class Tls {
        None,
        Trusted,   // certificate for 127.0.0.1 from the test authority
        WrongHost, // certificate for another host from the test authority
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Reply
    {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
    };
    using Handler = std::function<Reply(const Request&)>;

    // How a route or the WebSocket path answers.
    enum class Answer {
        Reply,   // HTTP: the route's handler; /ws: QWebSocketServer takes the connection
        Refuse,  // /ws: an HTTP status instead of the upgrade
        Garbage, // text that is not HTTP, then the connection closes
        Silent,  // the request is read and never answered
        Drop,    // the connection is closed right after the request
        Raw,     // /ws: the upgrade is answered here and the test writes frames itself
    };

    // One frame from a client in raw mode, unmasked.
    struct Frame
    {
        quint8 opcode = 0;
        bool fin = false;
        bool masked = false;
        QByteArray payload;
    };

    explicit TestServer(Tls tls = Tls::None, QObject* parent = nullptr);
    ~TestServer() override;

    // Listens on 127.0.0.1 (on port, or a free one when 0); again on the same port after stop().
    bool start(quint16 port = 0);
    // As if the server process were killed: the port closes and every connection drops.
    void stop();
    bool isListening() const;
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT", or https with TLS.
    QString base() const;

    // Every connection is accepted and then ignored: nothing read, nothing written.
    void setSilent(bool silent) { silent_ = silent; }

    // HTTP
    void route(const QByteArray& path, Handler handler);
    void reply(const QByteArray& path, int status, const QByteArray& json);
    void setAnswer(const QByteArray& path, Answer answer);
    QList<Request> requests() const { return requests_; }
    QList<Request> requestsTo(const QByteArray& path) const;

    // WebSocket at /ws
    void setWebSocketAnswer(Answer answer, int status = 0);
    // Raw mode: the upgrade answer for a client key (default: a correct 101).
    void setRawHandshake(std::function<QByteArray(const QByteArray& key)> answer);
    static QByteArray acceptKey(const QByteArray& key);

    int openConnections() const { return int(clients_.size() + rawClients_.size()); }
    int maxOpenConnections() const { return maxOpen_; }
    int connectionsOpened() const { return opened_; }
    // The text messages clients sent, as received (QWebSocketServer mode).
    QStringList received() const { return received_; }
    // Close code and reason each client connection ended with (QWebSocketServer mode).
    QList<QPair<int, QString>> clientCloses() const { return closes_; }

    void push(const QString& text);
    // The message in this many frames (QWebSocketServer splits it by bytes).
    void pushFragmented(const QString& text, int frames);
    void closeClients(quint16 code, const QString& reason);
    void dropClients();
    // Raw mode: each connection ends once what was written to it has gone out (no reset).
    void hangUpRawClients();

    // Raw mode
    QList<Frame> rawFrames() const { return rawFrames_; }
    void rawWrite(const QByteArray& bytes);
    void setAnswerPings(bool answer) { answerPings_ = answer; }
    void setAnswerCloses(bool answer) { answerCloses_ = answer; }
    static QByteArray frame(quint8 opcode, QByteArrayView payload, bool fin = true,
                            bool masked = false);

signals:
    void requestReceived();
    void messageReceived(const QString& text);
    void clientOpened();
    void clientClosed();
    void rawFrameReceived();

private:
    void onNewConnection();
    void onReadable(QTcpSocket* socket);
    void answerHttp(QTcpSocket* socket, const Request& request);
    void answerWebSocket(QTcpSocket* socket, const Request& request);
    void startRaw(QTcpSocket* socket, const Request& request);
    void readRaw(QTcpSocket* socket);
    void adopt(QWebSocket* client);
    void noteOpen();

    Tls tls_;
    QTcpServer* listener_ = nullptr;
    QWebSocketServer* webSockets_ = nullptr;
    quint16 port_ = 0;
    bool silent_ = false;

    std::map<QByteArray, Handler> routes_;
    std::map<QByteArray, Answer> answers_;
    Answer wsAnswer_ = Answer::Reply;
    int wsStatus_ = 0;
    std::function<QByteArray(const QByteArray&)> rawHandshake_;
    bool answerPings_ = true;
    bool answerCloses_ = true;

    QSet<QTcpSocket*> sockets_; // connections still speaking HTTP, or silent
    QSet<QWebSocket*> clients_;
    QHash<QTcpSocket*, QByteArray> rawClients_; // raw clients and their unread bytes
    int maxOpen_ = 0;
    int opened_ = 0;

    QList<Request> requests_;
    QStringList received_;
    QList<QPair<int, QString>> closes_;
    QList<Frame> rawFrames_;
};

} // namespace velmora::test
