// Until the execution of file-system operations is linked in, every
// operation is answered as one of an unknown type: with an empty reply.
#include "operation_dispatch.h"

std::string DispatchOperation(std::int32_t operationType, const std::string& data, ILogger& logger) {
  (void)operationType, (void)data, (void)logger;
  return std::string();
}
