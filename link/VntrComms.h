#pragma once
// TVntrComms: one serial port with its receive thread, receive buffer, reply events, a 100 ms
// time-out timer and a hidden window through which received chunks reach the GUI thread.
//
// Style: the published properties are public data members named as the properties (CommPort,
// BaudRate, DataBits, StopBits, Parity, RxBufferSize, OnReceiveData, OnReceiveMsg, OnTimeOut); a
// change takes effect at the next Open. The event accessors Get/SetOnXxx copy the same members.
// The F-fields are protected, so a test can look at them through a derived class.
#include "link/RxCondition.h"
#include "platform/MessageWindow.h"

#include <QObject>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class ManualResetEvent;
class SerialDevice;
class TTimer;

// COM1 to COM8; ordinals beyond COM8 may be stored and name COM9, COM10, ...
enum class TComport : std::uint8_t { COM1, COM2, COM3, COM4, COM5, COM6, COM7, COM8 };
enum class TStopBits : std::uint8_t { sb1, sb1_5, sb2 };
enum class TParity : std::uint8_t { None, Odd, Even, Mark, Space };

// Buffer points at the chunk's bytes, followed by a NUL.
using TReceiveDataEvent =
    std::function<void(const std::uint8_t* Buffer, std::uint16_t BufferLength)>;
using TReceiveMsgEvent = std::function<void(std::int32_t condnum)>;
using TTimeOutEvent = std::function<void()>;

class ECommsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::uint32_t WM_COMMS_CHECK = WM_USER + 1;
// WParam: byte count (>= 1); LParam: a block from new[] holding the bytes and a NUL; the window
// releases it with delete[].
constexpr std::uint32_t WM_COMMS_DATA = WM_USER + 2;

// The receive thread of an open port: posts every chunk read to the window, clears line errors.
class TRxThread : public QThread {
public:
    static constexpr int ReadBufferSize = 0x4000;

    TRxThread(HWND Window, SerialDevice* CommHandle, ManualResetEvent* StopEvent);

protected:
    void run() override { Execute(); }
    void Execute();

    bool StartRead();
    bool ReadCompleted();
    bool StartEventWait();
    bool EventCompleted();
    bool Deliver(const std::uint8_t* Data, long n);
    bool PostData(std::uint8_t* Block, long n);

    SerialDevice* const FCommHandle;
    ManualResetEvent* const FStopEvent;
    const HWND FWindow;
    std::unique_ptr<std::uint8_t[]> FReadBuffer;
};

class TVntrComms : public QObject {
public:
    // The owner (the main window) frees the component if the program has not freed it before.
    explicit TVntrComms(QObject* AOwner = nullptr);
    ~TVntrComms() override;
    TVntrComms(const TVntrComms&) = delete;
    TVntrComms& operator=(const TVntrComms&) = delete;

    // True = open; False = the port cannot be opened or an event cannot be created.
    // Throws ECommsError when a port is already open, the device is not a terminal, or the
    // receive thread cannot be started.
    bool Open();
    // Ends a waiting transaction, stops the receive thread, closes the port. Fine when closed.
    void Close();

    // One transaction: SetConditions, ResetConditions, Send, WaitReply, GetReply, ClearConditions.
    // Conditions is the caller's variable; it must keep referring to the set until ClearConditions.
    void SetConditions(TRxCondition*& Conditions);
    void ResetConditions();
    // True only when the write finished at once with all Len bytes written.
    bool Send(const std::uint8_t* Buffer, std::uint16_t Len, std::uint16_t TimeoutTicks);
    // n >= 1 condition n satisfied, 0 time-out, -1 stopped / closed / no port.
    std::int32_t WaitReply();
    // Dest holds at least MaxLen + 1 bytes; the result is the number copied (a NUL follows them).
    std::uint16_t GetReply(std::uint16_t CondNum, std::uint8_t* Dest, std::uint16_t MaxLen,
                           std::int32_t Before, std::int32_t Middle, std::int32_t After);
    void ClearConditions();

    TReceiveDataEvent GetOnReceiveData() const { return OnReceiveData; }
    void SetOnReceiveData(TReceiveDataEvent Value) { OnReceiveData = std::move(Value); }
    TReceiveMsgEvent GetOnReceiveMsg() const { return OnReceiveMsg; }
    void SetOnReceiveMsg(TReceiveMsgEvent Value) { OnReceiveMsg = std::move(Value); }
    TTimeOutEvent GetOnTimeOut() const { return OnTimeOut; }
    void SetOnTimeOut(TTimeOutEvent Value) { OnTimeOut = std::move(Value); }

    // Published properties (defaults COM1, 9600, 8, sb1, None, 256).
    TComport CommPort = TComport::COM1;
    std::uint32_t BaudRate = 9600;
    std::uint8_t DataBits = 8;
    TStopBits StopBits = TStopBits::sb1;
    TParity Parity = TParity::None;
    std::uint16_t RxBufferSize = 256; // at least 1; the buffer keeps RxBufferSize - 1 bytes
    TReceiveDataEvent OnReceiveData;
    TReceiveMsgEvent OnReceiveMsg;
    TTimeOutEvent OnTimeOut;

protected:
    void StopRxThread();
    void MatchByte(std::uint8_t Ch);
    void CountByte();
    bool IsConditionMet(std::uint16_t CondNum);
    std::int32_t FindMetCondition();
    void ClearRxBuffer();
    void ProcessReceived(const std::uint8_t* Buffer, std::int32_t Count);
    void TimerTick();
    void WndProc(TMessage& Message);
    void CheckConditions();
    void ReleaseOpenResources();
    void DisableTimer();
    TRxCondition* ActiveSet() const;

    std::unique_ptr<TRxThread> FRxThread;
    std::unique_ptr<SerialDevice> FCommHandle; // null = no port open
    std::unique_ptr<ManualResetEvent> FStopEvent;
    std::uint16_t FRxTail = 0;
    std::uint16_t FRxHead = 0;
    std::unique_ptr<std::uint8_t[]> FRxBuffer;
    std::uint16_t FRxAllocated = 0; // size of FRxBuffer: RxBufferSize as it was at Open
    TRxCondition** FConditions = nullptr;
    std::unique_ptr<TTimer> FTimer;
    std::uint16_t FTimeoutTicks = 0;
    std::uint16_t FTickSeen = 0;
    HWND FWindow = 0;
    std::unique_ptr<ManualResetEvent> FReplyEvent;
    std::unique_ptr<ManualResetEvent> FTimeoutEvent;
    std::int32_t FMatchedItem = 0;
    std::int32_t FStatus = 0;
    // Ports closed so far: a handler run while a chunk is handled may close and reopen the port,
    // and the rest of that chunk must not reach the new port's buffer.
    std::uint32_t FClosedPorts = 0;
};
