#include "operation_dispatch.h"

#include <exception>
#include <memory>

#include "local_path.h"
#include "logger.h"
#include "operation_execute.h"
#include "read_reply.h"
#include "record_archive.h"

namespace {

// Reads the operation, carries it out with `run` (Execute unless given) and
// writes its result. Whatever goes wrong ends in a reply and a log line,
// never in an exception: a worker thread must survive every operation.
template <class Operation>
struct ExecuteRun {
  std::unique_ptr<typename Operation::ResultType> operator()(const Operation& operation, ILogger& logger) const {
    return Execute(operation, logger);
  }
};

template <class Operation, class Run = ExecuteRun<Operation>>
std::string InvokeOperation(const std::string& data, ILogger& logger, Run&& run = Run()) {
  typedef typename Operation::ResultType Result;
  std::unique_ptr<Operation> operation;
  std::unique_ptr<Result> result;
  try {
    operation = ReadRecord<Operation>(data);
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

}  // namespace

std::string DispatchOperation(std::int32_t operationType, const std::string& data, ILogger& logger) {
  std::string reply;
  try {
    VisitOperationClass(operationType, [&](auto tag) {
      reply = InvokeOperation<typename decltype(tag)::type>(data, logger);
    });
  } catch (...) {
    // Only the reply's own memory can fail here; the operation has no answer.
    reply.clear();
  }
  return reply;
}

std::unique_ptr<ReadReply> DispatchReadOperation(const std::string& data, std::size_t firstSlice, ILogger& logger,
                                                 std::string& replyText) {
  std::unique_ptr<ReadReply> streamed;
  try {
    replyText = InvokeOperation<ReadFileOperation>(
        data, logger, [&](const ReadFileOperation& operation, ILogger& log) {
          auto reply = std::make_unique<ReadReply>(operation, log, firstSlice);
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
