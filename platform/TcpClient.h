// A blocking TCP client: connect, send, wait for data, receive once, close. Socket errors come
// back as results; nothing here throws.
#pragma once

#include <QString>

#include <cstdint>

class TTcpClient {
public:
    // A connect that neither succeeds nor is refused gives up after this long, so that the user
    // never waits for the system's own connect time-out (minutes).
    static constexpr int ConnectTimeoutMs = 3000;

    TTcpClient() = default;
    ~TTcpClient();
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    QString RemoteHost() const { return FRemoteHost; }
    void SetRemoteHost(const QString& Host) { FRemoteHost = Host; }
    QString RemotePort() const { return FRemotePort; }
    void SetRemotePort(const QString& Port) { FRemotePort = Port; }

    // Creates the socket and connects it to RemoteHost:RemotePort. False leaves it unconnected
    // (an open connection is closed first).
    bool Open();
    void Close();
    bool Active() const { return FSocket >= 0; }
    bool Connected() const { return Active(); }

    // Sends the whole buffer; the number of bytes sent, or -1 on a socket error or when not open.
    int SendBuf(const void* Buf, int BufSize, int Flags = 0);
    // True when data can be read within TimeoutMs: readable, no error, and a one-byte peek gives a
    // byte. False on time-out, error, a closed socket or a peer that has closed the connection.
    bool WaitForData(int TimeoutMs);
    // One receive of at most BufSize bytes of what has arrived: the number read, 0 when the peer
    // has closed, -1 on a socket error or when not open.
    int ReceiveBuf(void* Buf, int BufSize, int Flags = 0);

private:
    QString FRemoteHost;
    QString FRemotePort;
    int FSocket = -1;
};
