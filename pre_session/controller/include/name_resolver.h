// Turns a host name, or a numeric address text, into its numeric addresses
// without blocking the thread that uses it. The owner starts a lookup with
// resolve() and calls update() until isFinished(); a lookup that takes longer
// than its bound (20 s) ends with an error instead of waiting for ever.
//
// The lookup runs on a worker thread of its own; its outcome is taken over
// only inside update(), on the owner's thread. Destroying a resolver while a
// lookup runs abandons the lookup (the worker finishes on its own and its
// result is dropped), so destruction never waits for the name service.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "i_update.h"

class NameResolver : public iUpdate {
 public:
  class AddressList : public std::vector<std::string> {};

  // A blocking lookup: the addresses of the name, in the order the name
  // service gave them, or an empty list with `error` set. Runs on the worker.
  using Lookup = std::function<std::vector<std::string>(const std::string& name, std::string& error)>;

  static const std::chrono::seconds kDefaultBound;

  NameResolver();  // the system's name service, bounded by 20 s
  NameResolver(Lookup lookup, std::chrono::milliseconds bound);
  ~NameResolver() override;
  NameResolver(const NameResolver&) = delete;
  NameResolver& operator=(const NameResolver&) = delete;

  // Starts a lookup and returns at once. A numeric IPv4 or IPv6 text resolves
  // to itself without asking the name service.
  void resolve(const std::string& name);
  // Takes over a finished lookup, or ends one that ran past its bound.
  void update() override;

  bool isFinished() const { return m_finished; }
  // True from construction until a lookup has succeeded.
  bool hasError() const { return m_error; }
  // Why the lookup failed (empty otherwise).
  std::string error_text() const { return m_error_text; }
  // Appends the addresses (without clearing the list) and returns true, only
  // when the lookup finished without error.
  bool addresses(AddressList& list) const;

  // The system lookup (TCP, any family, only families configured here).
  static std::vector<std::string> system_lookup(const std::string& name, std::string& error);

 private:
  struct Pending;

  Lookup m_lookup;
  std::chrono::milliseconds m_bound;
  std::shared_ptr<Pending> m_pending;  // shared with the worker
  std::chrono::steady_clock::time_point m_deadline;
  AddressList m_addresses;
  bool m_finished = false;
  bool m_error = true;
  std::string m_error_text;
};
