// A small virtual-channel host for people and scripts: loads the
// folder-redirection plug-in, plays the remote peer through the handshake,
// optionally lists a folder of a drive and lets volumes come and go, then
// unloads the plug-in and prints what crossed the channel and the log.
//
//   fake_vchan_host [--plugin FILE] [--size N] [--drive X=FOLDER[:TYPE]]...
//                   [--arrive X=FOLDER]... [--remove X]... [--list X:\PATH]...
//
// TYPE is fixed (default), removable, cdrom, cdrom-empty, remote or ramdisk.
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "record_archive.h"
#include "vchan_host.h"
#include "vchan_peer.h"
#include "win32_drives.h"
#include "win32_window.h"

namespace {

// Prints the problem and the usage text on standard error and returns 2, which main hands back for
// any bad argument and for a plug-in that will not load.
int Usage(const std::string& problem) {
  std::cerr << "fake_vchan_host: " << problem << "\n"
            << "usage: fake_vchan_host [--plugin FILE] [--size N] [--drive X=FOLDER[:TYPE]]...\n"
            << "                       [--arrive X=FOLDER]... [--remove X]... [--list X:\\PATH]...\n";
  return 2;
}

// Reads "X=FOLDER" with an optional ":TYPE" suffix and upper-cases the letter. It fails on fewer
// than three characters, a second character other than '=', a first one that is not a letter, or
// an empty folder (e.g. "E=:remote"). Type fields not set by a suffix keep whatever the caller's
// setup held.
bool ParseDrive(const std::string& text, char* letter, win32_standin::DriveSetup* setup) {
  if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  *letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  std::string folder = text.substr(2);
  static const std::map<std::string, std::pair<UINT, bool>> kTypes = {
      {"fixed", {DRIVE_FIXED, true}},     {"removable", {DRIVE_REMOVABLE, true}},
      {"cdrom", {DRIVE_CDROM, true}},     {"cdrom-empty", {DRIVE_CDROM, false}},
      {"remote", {DRIVE_REMOTE, true}},   {"ramdisk", {DRIVE_RAMDISK, true}}};
  // Only a suffix after the last colon that names a table entry is cut off. So
  // "e=/tmp/cd:cdrom-empty" gives 'E', DRIVE_CDROM, no medium and "/tmp/cd", while "D=C:\data"
  // keeps "C:\data" whole as the folder.
  const size_t colon = folder.rfind(':');
  if (colon != std::string::npos && kTypes.count(folder.substr(colon + 1))) {
    const auto& type = kTypes.at(folder.substr(colon + 1));
    setup->type = type.first;
    setup->mediumPresent = type.second;
    folder.resize(colon);
  }
  setup->folder = folder;
  return !folder.empty();
}

// Maps a datagram's content type to the word printed in the summary; every type not listed prints
// as "other".
const char* ContentName(ContentType type) {
  switch (type) {
    case ContentType::kProtocolVersion: return "version";
    case ContentType::kOperationReply: return "reply";
    case ContentType::kMountDrive: return "mount";
    case ContentType::kUnmountDrive: return "unmount";
    default: return "other";
  }
}

// Copies the NUL-terminated wide name one unit at a time, then converts it to UTF-8. A name that
// the conversion rejects with an exception prints as a placeholder instead of ending the program.
std::string Narrow(const WCHAR* text) {
  WideString wide;
  for (; *text; ++text) wide += *text;
  try {
    return WideToUtf8(wide);
  } catch (const std::exception&) {
    return "<not UTF-16>";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin = FOLDER_CLIENT_PLUGIN_PATH;
  test_support::FakeVChanHostOptions options;
  std::vector<std::pair<char, win32_standin::DriveSetup>> drives;
  std::vector<std::pair<char, std::string>> arrivals;
  std::vector<char> removals;
  std::vector<std::string> listings;
  // Every option takes a value, so an option left without one is refused before anything is read
  // past the end. An unknown option, or a value its parser rejects, falls to the last branch.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage("missing value after " + option);
    const std::string value = argv[++i];
    char letter = 0;
    win32_standin::DriveSetup setup;
    if (option == "--plugin") {
      plugin = value;
    } else if (option == "--size") {
      options.maxDatagramSize = static_cast<UINT32>(std::stoul(value));
    } else if (option == "--drive" && ParseDrive(value, &letter, &setup)) {
      drives.emplace_back(letter, setup);
    } else if (option == "--arrive" && ParseDrive(value, &letter, &setup)) {
      arrivals.emplace_back(letter, setup.folder);
    } else if (option == "--remove" && value.size() == 1) {
      removals.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))));
    } else if (option == "--list" && value.size() >= 2 && value[1] == ':') {
      listings.push_back(value);
    } else {
      return Usage("cannot use " + option + " " + value);
    }
  }

  // Counts the mounts the plug-in should announce at load: letters above B, leaving out CD-ROM
  // drives without a medium. "--drive A=/a --drive D=/d:cdrom-empty --drive E=/e" expects 1.
  size_t announced = 0;
  for (const auto& [letter, setup] : drives) {
    win32_standin::SetDrive(letter, setup);
    if (letter > 'B' && (setup.type != DRIVE_CDROM || setup.mediumPresent)) ++announced;
  }

  test_support::FakeVChanHost host(options);
  if (!host.Load(plugin)) return Usage("cannot load " + plugin + ": " + host.LoadError());
  test_support::VChanTestPeer peer(host, options.maxDatagramSize);
  int failures = 0;
  // Reports a failed expectation and counts it without stopping the run; the count alone sets the
  // exit status, and the returned flag lets callers skip whatever depends on it.
  auto step = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::cerr << "fake_vchan_host: " << what << " did not happen\n";
      ++failures;
    }
    return ok;
  };

  // The handshake is strictly ordered: init must return 1, then the version must arrive and be
  // acknowledged. The && chain skips the rest after the first failure.
  if (step(host.Init() == 1, "init") && step(peer.WaitForProtocolVersion(), "version") &&
      step(peer.AcknowledgeVersion(), "acknowledgement")) {
    step(peer.WaitForMountRequests(announced), "drive announcements");
    // Arrivals and removals are delivered below only if a window of this class has appeared.
    const bool listening = step(host.WaitUntil([] {
      return FindWindowW(u"RemovableMediaListenerWindowClass", nullptr) != nullptr;
    }), "listener window");
    // The id moves on only after a reply arrives, so a listing that fails leaves its id to the
    // next one.
    UINT32 id = 1;
    for (const std::string& path : listings) {
      FindFilesOperation find;
      find.driveRoot = Utf8ToWide(path.substr(0, 2));
      find.fileName = Utf8ToWide(path.substr(2));
      Datagram reply;
      if (!step(peer.SendOperation(id, find), "listing " + path) ||
          !step(peer.WaitForReply(id, &reply), "reply to listing " + path)) {
        continue;
      }
      ++id;
      auto result = peer.ReplyResult(reply);
      auto* found = dynamic_cast<FindFilesOperationResult*>(result.get());
      // A reply that is not a find-files result prints status -1 and no entries.
      std::cout << "list " << path << " status " << (found ? found->status : -1) << "\n";
      if (found) {
        for (const WIN32_FIND_DATAW& entry : found->findData) {
          std::cout << "  " << Narrow(entry.cFileName) << "\n";
        }
      }
    }
    if (listening) {
      // Arrivals are counted on top of the mounts already seen, since the load-time announcements
      // sit in the same list.
      const size_t mountsBefore = peer.MountRequests().size();
      for (const auto& [letter, folder] : arrivals) {
        win32_standin::DeliverVolumeArrival(letter, folder, DRIVE_REMOVABLE);
      }
      step(peer.WaitForMountRequests(mountsBefore + arrivals.size()), "volume arrivals");
      for (char letter : removals) win32_standin::DeliverVolumeRemoval(letter);
      step(peer.WaitForUnmountRequests(removals.size()), "volume removals");
    }
  }
  // Once the plug-in is loaded, exit runs whether or not the handshake succeeded.
  step(host.Exit() == 1, "exit");

  // Prints what the plug-in sent, in order; mount and unmount datagrams also carry a narrow
  // string, printed after them.
  for (const Datagram& datagram : peer.Received()) {
    std::cout << "sent " << ContentName(datagram.contentType) << " id " << datagram.id
              << " parts-remaining " << datagram.partsRemaining;
    if (datagram.contentType == ContentType::kMountDrive ||
        datagram.contentType == ContentType::kUnmountDrive) {
      std::cout << " " << ReadNarrowStringArchive(datagram.data);
    }
    std::cout << "\n";
  }
  for (const test_support::LoggedLine& line : host.Logged()) {
    std::cout << "log " << line.level << " " << line.Text() << "\n";
  }
  return failures == 0 ? 0 : 1;
}
