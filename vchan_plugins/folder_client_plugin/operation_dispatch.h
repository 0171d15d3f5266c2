// Entry from the plug-in's workers into the execution of file-system
// operations: reads the operation of the given type from its archive, runs
// it and returns the reply text (the result record's archive, the missing
// record's archive, or empty for a type outside 1 to 23). Never throws.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_OPERATION_DISPATCH_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_OPERATION_DISPATCH_H

#include <cstdint>
#include <string>

#include "logger.h"

std::string DispatchOperation(std::int32_t operationType, const std::string& data, ILogger& logger);

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_OPERATION_DISPATCH_H
