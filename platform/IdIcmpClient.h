// ICMP echo client: one echo request per Ping, a bounded wait, the reply event with its status.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

enum TReplyStatusTypes { rsEcho, rsError, rsTimeOut, rsErrorUnreachable, rsErrorTTLExceeded };

struct TReplyStatus {
    int BytesReceived = 0;
    QString FromIpAddress;
    int MsgType = 0;
    int MsgCode = 0;
    int SequenceId = 0;
    int MsRoundTripTime = 0;
    TReplyStatusTypes ReplyStatusType = rsTimeOut;
};

using TOnReplyEvent = std::function<void(QObject* ASender, const TReplyStatus& AReplyStatus)>;

// Raised by Ping: no socket, a socket error, or an answer to our echo that cannot be decoded.
class EIdIcmpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TIcmpSocketKind { Datagram, Raw };

class TIdIcmpClient : public QObject {
public:
    explicit TIdIcmpClient(QObject* owner = nullptr);

    QString Host;              // dotted address text
    int Port = 0;              // an echo carries no port; kept for callers that set it
    int Protocol = 1;          // ICMP
    int ReceiveTimeout = 5000; // ms
    TOnReplyEvent OnReply;

    // The status of the last Ping.
    const TReplyStatus& ReplyStatus() const { return FReplyStatus; }

    // Sends one echo request to Host and waits up to ReceiveTimeout ms for its answer, blocking the
    // calling thread; calls OnReply once before returning. SequenceID 0 takes the next number.
    void Ping(const QByteArray& ABuffer = {}, std::uint16_t SequenceID = 0);

    // The sockets Ping tries, in this order: a datagram ICMP socket where the system allows it
    // (net.ipv4.ping_group_range), else a raw one. Tests narrow this to one kind.
    std::vector<TIcmpSocketKind> SocketKinds{TIcmpSocketKind::Datagram, TIcmpSocketKind::Raw};
    // Test seam: how a socket is created (::socket when empty).
    std::function<int(int domain, int type, int protocol)> OpenSocket;
    // The kind of socket the last Ping used.
    TIcmpSocketKind UsedSocketKind() const { return FUsedKind; }
    // The identifier of the last echo request sent.
    std::uint16_t Identifier() const { return FIdentifier; }

private:
    int openIcmpSocket();

    TReplyStatus FReplyStatus;
    TIcmpSocketKind FUsedKind = TIcmpSocketKind::Datagram;
    std::uint16_t FIdentifier = 0;
    std::uint16_t FSequence = 0;
};
