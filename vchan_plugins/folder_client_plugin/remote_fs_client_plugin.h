// The folder-redirection plug-in: announces the local drives and removable
// volumes, joins incoming operations and runs them on four workers.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_REMOTE_FS_CLIENT_PLUGIN_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_REMOTE_FS_CLIENT_PLUGIN_H

#include <atomic>
#include <functional>
#include <memory>

#include <boost/asio/io_service.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/thread/thread.hpp>

#include "datagram_assembly.h"
#include "operation_budget.h"
#include "removable_media_listener.h"
#include "zorv_plugin_base.h"

class RemoteFsClientPlugin : public ZorvPluginBase, public IUsbNotificationTarget {
 public:
  static constexpr int kWorkerCount = 4;

  RemoteFsClientPlugin();
  ~RemoteFsClientPlugin() override;

  // Stops every thread the plug-in started (listener, receive, send,
  // workers), then unregisters from the host.
  int Shutdown() override;
  void OnRegistrationEvent(INT value, INT code, void* data) override;
  void OnChannelEvent(INT value, INT code, void* data) override;
  bool Initialize(const VChanHostApi* hostApi) override;
  void OnDatagramReceived(const DatagramPart& datagram) override;

  // On a worker (or the receive thread, `direct`): runs one complete
  // operation and queues its reply, or when `direct` and nothing else waits
  // to be sent, sends it at once.
  void HandleOperation(std::shared_ptr<AssembledOperation> operation, bool direct = false);
  void SendProtocolVersion();
  void SendMountRequest(const WideString& path);
  void SendUnmountRequest(const WideString& path);
  void MountAllDrives();

  void MountVolume(const WideString& path) override;
  void UnmountVolume(const WideString& path) override;

 protected:
  bool HasReceiveRoom() override;
  bool WaitForReceiveRoom() override;
  bool HoldsWork() const override { return m_held != nullptr; }
  void RunHeldWork(bool inPlace) override;
  bool PostDrain(std::function<void()> drain) override;

 private:
  // Stops everything that makes or carries out work, in order: no host
  // callback can start anything new, the listener and the receive thread stop
  // producing work, then the workers finish the job they hold. Idempotent.
  void StopWork();
  // A read, its reply written part by part into a ring the send thread
  // empties.
  void HandleRead(const Datagram& operation, bool direct);
  // Hands the operation to the workers.
  void PostOperation(std::shared_ptr<AssembledOperation> operation);
  void LogReplyParts(UINT32 id, std::size_t parts);
  // Queues a datagram the plug-in starts itself (version, mount, unmount),
  // counted against the replies' budget like every datagram not yet sent.
  void TransmitCounted(Datagram&& datagram);

  PartialDatagramMap m_partialDatagrams;  // the thread draining only
  // A version was sent and its acknowledgement has not come yet.
  std::atomic<bool> m_awaitingAck{false};
  // An operation the receive thread's drain kept to carry out itself: it
  // came while no operation was in hand and no reply waited to be sent.
  std::shared_ptr<AssembledOperation> m_held;  // the receive thread only
  // Operations handed to the workers or carried out, not yet done.
  std::atomic<int> m_inHand{0};
  // Joined, waiting for a worker or being run: with the parts of those on
  // their way (the partial-datagram map's memory), under one budget of
  // 16 MiB, so that writes in flight hold about one write's data at a time
  // (each further one is taken from the channel once the one before is
  // done, into the buffer it gave back).
  OperationBudget m_operations{OperationBudgetLimits{128, 16u << 20}};
  // Made, not yet written by the send thread: whole replies, the part
  // rings of reads' replies, and the version and drive announcements. Each
  // worker that finds room may add one more (a listing's reply is up to
  // 16 MiB), so the cap is low.
  OperationBudget m_replies{OperationBudgetLimits{128, 16u << 20}};
  std::unique_ptr<RemovableMediaListener> m_listener;
  boost::asio::io_service m_ioService;
  std::unique_ptr<boost::asio::io_service::work> m_work;
  // Starts a helper's drain a little after data came while the receive
  // thread carries out an operation (armed under the receive mutex).
  boost::asio::steady_timer m_drainTimer{m_ioService};
  boost::thread_group m_workers;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_REMOTE_FS_CLIENT_PLUGIN_H
