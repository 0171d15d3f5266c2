#include "operation_dispatch.h"

#include <exception>
#include <memory>

#include "datagram_assembly.h"
#include "local_path.h"
#include "logger.h"
#include "operation_execute.h"
#include "read_reply.h"
#include "record_archive.h"

namespace {

// Carries out the operation `read` gives (null for the missing record) with
// `run` (Execute unless given) and writes its result. Whatever goes wrong,
// reading included, ends in a reply and a log line, never in an exception: a
// worker thread must survive every operation.
template <class Operation>
struct ExecuteRun {
  std::unique_ptr<typename Operation::ResultType> operator()(const Operation& operation, ILogger& logger) const {
    return Execute(operation, logger);
  }
};

template <class Operation, class Read, class Run = ExecuteRun<Operation>>
std::string InvokeOperation(Read&& read, ILogger& logger, Run&& run = Run()) {
  typedef typename Operation::ResultType Result;
  const Operation* operation = nullptr;
  std::unique_ptr<Result> result;
  try {
    operation = read();
    if (operation) {
      logger.LogDetail("Invoking handler for %d", operation->GetType());
      result = run(*operation, logger);
    }
  } catch (const PathRefused& e) {
    logger.LogError("Refused the path of operation %d: %s", static_cast<int>(Operation::kType), e.what());
    result = std::make_unique<Result>();
    result->status = -static_cast<INT32>(e.error());
    result->fileInfo = operation->fileInfo;
  } catch (const std::exception& e) {
    logger.LogError("An exception occurred while handling operation: %s", e.what());
    result.reset();
  } catch (...) {
    logger.LogError("Unnknown error handling operation.");
    result.reset();
  }
  try {
    return WriteRecord<Result>(result.get());
  } catch (const std::exception& e) {
    logger.LogError("Could not write the result of operation %d: %s", static_cast<int>(Operation::kType),
                    e.what());
    return WriteMissingRecord();
  }
}

// Reads the operation from its archive, keeping it in `owned`.
template <class Operation>
struct ReadArchive {
  const std::string& data;
  std::unique_ptr<Operation>& owned;
  const Operation* operator()() const {
    owned = ReadRecord<Operation>(data);
    return owned.get();
  }
};

// A write read from its archive without copying its data: the record's
// start is read, ReadRecord's last checks are made on the rest, and the data
// is written from where it stands in the archive. False (nothing done) when
// the start does not read as a write's, for ReadRecord to tell why.
bool DispatchWriteInPlace(const std::string& data, ILogger& logger, std::string& reply) {
  WritePrefix prefix;
  if (!ReadWritePrefix(data.data(), data.size(), &prefix)) return false;
  const char* bytes = data.data() + prefix.size;
  const std::size_t length = data.size() - prefix.size;
  reply = InvokeOperation<WriteFileOperation>(
      [&] {
        CheckWriteData(prefix, length);
        return static_cast<const WriteFileOperation*>(prefix.record.get());
      },
      logger,
      [&](const WriteFileOperation& operation, ILogger& log) { return Execute(operation, bytes, length, log); });
  return true;
}

}  // namespace

std::string DispatchOperation(std::int32_t operationType, const std::string& data, ILogger& logger) {
  std::string reply;
  try {
    if (operationType == static_cast<std::int32_t>(OperationType::kWriteFile) &&
        DispatchWriteInPlace(data, logger, reply)) {
      return reply;
    }
    VisitOperationClass(operationType, [&](auto tag) {
      typedef typename decltype(tag)::type Operation;
      std::unique_ptr<Operation> owned;
      reply = InvokeOperation<Operation>(ReadArchive<Operation>{data, owned}, logger);
    });
  } catch (...) {
    // Only the reply's own memory can fail here; the operation has no answer.
    reply.clear();
  }
  return reply;
}

std::unique_ptr<ReadReply> DispatchReadOperation(const std::string& data, std::size_t firstSlice, ILogger& logger,
                                                 std::string& replyText, std::size_t slice) {
  std::unique_ptr<ReadReply> streamed;
  try {
    std::unique_ptr<ReadFileOperation> owned;
    replyText = InvokeOperation<ReadFileOperation>(
        ReadArchive<ReadFileOperation>{data, owned}, logger, [&](const ReadFileOperation& operation, ILogger& log) {
          auto reply = std::make_unique<ReadReply>(operation, log, firstSlice, slice);
          auto result = std::make_unique<ReadFileOperationResult>(reply->Result());
          if (reply->DataLength() == 0) {
            result->data = reply->TakeFirstSlice();  // empty
          } else {
            streamed = std::move(reply);
          }
          return result;
        });
  } catch (...) {
    replyText.clear();
    streamed.reset();
  }
  return streamed;
}

std::string DispatchOperation(AssembledOperation& operation, ILogger& logger) {
  if (!operation.Read()) {
    return DispatchOperation(static_cast<std::int32_t>(operation.operationType), operation.data, logger);
  }
  // Only writes are read on the way in.
  std::string reply;
  try {
    reply = InvokeOperation<WriteFileOperation>(
        [&] {
          if (operation.readError) std::rethrow_exception(operation.readError);
          return static_cast<const WriteFileOperation*>(operation.write.get());
        },
        logger);
  } catch (...) {
    reply.clear();
  }
  operation.ReleaseWrite();
  return reply;
}
