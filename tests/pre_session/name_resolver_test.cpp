// Host-name lookups that never block the caller and never wait for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "eventually.h"
#include "name_resolver.h"

namespace {

// Calls update() over and over until the resolver reports finished, giving up after 30 seconds.
// The result tells whether it finished in time, so a lookup that hangs fails the test instead of
// blocking it.
bool finish(NameResolver& resolver) {
  return test_support::pump_until([&] { return resolver.isFinished(); }, std::chrono::seconds(30),
                                  [&] { resolver.update(); });
}

// Before any resolve() the resolver is not finished and yet already reports an error, so
// hasError() alone cannot tell an idle resolver from a failed one.
TEST(NameResolver, ANewResolverHasNothing) {
  NameResolver resolver;
  EXPECT_FALSE(resolver.isFinished());
  EXPECT_TRUE(resolver.hasError());
  NameResolver::AddressList list;
  EXPECT_FALSE(resolver.addresses(list));
  EXPECT_TRUE(list.empty());
}

TEST(NameResolver, NumericAddressesResolveToThemselves) {
  // Both an IPv4 and an IPv6 literal must come back unchanged as the only entry. SCOPED_TRACE tags
  // any failure with the address that was tried.
  for (const char* address : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(address);
    NameResolver resolver;
    resolver.resolve(address);
    ASSERT_TRUE(finish(resolver));
    EXPECT_FALSE(resolver.hasError());
    NameResolver::AddressList list;
    ASSERT_TRUE(resolver.addresses(list));
    EXPECT_EQ((std::vector<std::string>{address}), static_cast<std::vector<std::string>&>(list));
  }
}

TEST(NameResolver, AppendsToTheCallersListInTheLookupsOrder) {
  // The injected lookup ignores both of its arguments and answers two addresses at once, so the
  // 20-second bound is never reached here.
  NameResolver resolver(
      [](const std::string&, std::string&) { return std::vector<std::string>{"192.0.2.1", "2001:db8::1"}; },
      std::chrono::seconds(20));
  resolver.resolve("dual.example");
  NameResolver::AddressList list;
  EXPECT_FALSE(resolver.addresses(list));  // not finished yet: nothing taken over outside update()
  ASSERT_TRUE(finish(resolver));
  // An entry already in the list stays first: addresses() appends the lookup's answers after it,
  // in the order the lookup gave them.
  list.push_back("already.there");
  ASSERT_TRUE(resolver.addresses(list));
  EXPECT_EQ((std::vector<std::string>{"already.there", "192.0.2.1", "2001:db8::1"}),
            static_cast<std::vector<std::string>&>(list));
}

TEST(NameResolver, ANameThatCannotResolveEndsWithAnErrorAndLeavesTheListAlone) {
  // The system lookup is asked for a name that is malformed, so the answer
  // comes from this machine alone.
  NameResolver resolver;
  resolver.resolve("no..such..host");
  ASSERT_TRUE(finish(resolver));
  EXPECT_TRUE(resolver.hasError());
  EXPECT_FALSE(resolver.error_text().empty());
  NameResolver::AddressList list;
  list.push_back("kept");
  // On failure addresses() returns false and the list keeps its single entry.
  EXPECT_FALSE(resolver.addresses(list));
  EXPECT_EQ(1u, list.size());
}

TEST(NameResolver, ALookupPastItsBoundEndsWithAnErrorAndIsAbandoned) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
  };
  // The test and the lookup's captured copy of the pointer share the gate, so it stays alive for
  // the blocked lookup after the resolver is gone.
  auto gate = std::make_shared<Gate>();
  {
    NameResolver resolver(
        [gate](const std::string&, std::string&) {
          std::unique_lock<std::mutex> lock(gate->mutex);
          gate->cv.wait(lock, [&] { return gate->open; });
          return std::vector<std::string>{"192.0.2.9"};
        },
        std::chrono::milliseconds(50));
    resolver.resolve("slow.example");
    ASSERT_TRUE(finish(resolver));
    EXPECT_TRUE(resolver.hasError());
    EXPECT_NE(std::string::npos, resolver.error_text().find("no answer"));
    NameResolver::AddressList list;
    EXPECT_FALSE(resolver.addresses(list));
  }  // destroyed while the lookup still runs: returns at once
  {
    // The gate opens only after the resolver's scope has ended, which lets the abandoned lookup
    // return. The flag is set under the lock so the waiting predicate is sure to see it.
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->open = true;
  }
  gate->cv.notify_all();
}

}  // namespace
