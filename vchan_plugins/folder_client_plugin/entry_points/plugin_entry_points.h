// The four entry points the virtual-channel host finds in the plug-in by
// their plain names; nothing else of the plug-in is exported.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PLUGIN_ENTRY_POINTS_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PLUGIN_ENTRY_POINTS_H

#include "vchan_host_api.h"

#define FOLDER_PLUGIN_EXPORT __attribute__((visibility("default")))

extern "C" {

// Creates the plug-in over the host's table and writes its handle; 1 on
// success, 0 when the table or the out pointer is missing or a plug-in is
// already loaded.
FOLDER_PLUGIN_EXPORT INT kovra_vchan_plugin_client_init(const VChanHostApi* hostApi, void* unused,
                                                        void** pluginHandle);
// Stops and frees the plug-in of that handle; what its Shutdown returned, or
// 0 for a handle that is not the loaded plug-in.
FOLDER_PLUGIN_EXPORT INT kovra_vchan_plugin_client_exit(void* pluginHandle);
// Announce or withdraw a drive (NUL-terminated wide path); nothing happens
// when no plug-in is loaded.
FOLDER_PLUGIN_EXPORT void kovra_vchan_plugin_client_mount_drive(const WCHAR* path);
FOLDER_PLUGIN_EXPORT void kovra_vchan_plugin_client_unmount_drive(const WCHAR* path);

typedef INT (*KovraVchanPluginInit)(const VChanHostApi*, void*, void**);
typedef INT (*KovraVchanPluginExit)(void*);
typedef void (*KovraVchanPluginDriveRequest)(const WCHAR*);

}  // extern "C"

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PLUGIN_ENTRY_POINTS_H
