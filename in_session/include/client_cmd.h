// A small command channel through which a command source could switch the
// session between direct and native rendering. No source sends commands in
// this client: send() reports that it did nothing.
#pragma once

class ClientCmd {
 public:
  // Held as int: a command outside the list may arrive, and is refused.
  enum eCmd : int { CMD_DIRECT_RENDER = 1, CMD_NATIVE_RENDER = 2 };
  using Receiver = bool (*)(eCmd command, void* context);

  virtual ~ClientCmd() = default;
  virtual int send(eCmd command);  // returns 4: not sent

  void set_receiver(Receiver receiver, void* context) {
    m_receiver = receiver;
    m_context = context;
  }

 private:
  Receiver m_receiver = nullptr;
  void* m_context = nullptr;
};

// Kept for the session's buffer handling; it has no work of its own.
class DisplayBufferManager {
 public:
  virtual ~DisplayBufferManager() = default;
};
