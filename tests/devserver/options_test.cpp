/*
 * Checks the command line parser alone, without starting a server: its defaults, the values that
 * flags set and the errors for bad input. The result holds either options or an error, so tests
 * assert which one it is before reading it.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace quarn::devserver {
namespace {

TEST(Options, DefaultsListenOnTheLocalPort8484) {
  auto o = parseOptions({});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->host, "127.0.0.1");
  EXPECT_EQ(o->port, 8484);
  EXPECT_EQ(o->deployDuration, std::chrono::milliseconds(1000));
  EXPECT_TRUE(o->billingStates.empty());
}

TEST(Options, FlagsSetTheirValues) {
  // Mixes both spellings, a value as the next argument and a value after an equals sign. In
  // --billing-state=globex=suspended only the first sign ends the flag name. Repeating that flag
  // adds entries to the map, and 0.25 seconds become 250 ms.
  auto o = parseOptions({"--listen", "127.0.0.1:0", "--deploy-seconds=0.25", "--billing-state",
                         "acme=past_due", "--billing-state=globex=suspended", "--log-interval-ms",
                         "50", "--billing-polls", "0", "--app-domain", "apps.test", "--registry",
                         "reg.test:5000"});
  ASSERT_TRUE(o.has_value()) << o.error().text();
  EXPECT_EQ(o->port, 0);
  EXPECT_EQ(o->deployDuration, std::chrono::milliseconds(250));
  EXPECT_EQ(o->logInterval, std::chrono::milliseconds(50));
  EXPECT_EQ(o->billingPolls, 0);
  EXPECT_EQ(o->appDomain, "apps.test");
  EXPECT_EQ(o->registry, "reg.test:5000");
  EXPECT_EQ(o->billingStates,
            (std::map<std::string, std::string>{{"acme", "past_due"}, {"globex", "suspended"}}));
  // The brackets keep the colons of an IPv6 address apart from the port and are not part of the
  // host.
  auto v6 = parseOptions({"--listen", "[::1]:9000"});
  ASSERT_TRUE(v6.has_value());
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 9000);
  EXPECT_TRUE(parseOptions({"-h"})->help);
}

TEST(Options, BadFlagsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // The -1 after --deploy-seconds is read as its value and not as another flag. A log interval of
  // 0 is refused, although 0 is accepted for the port and for --billing-polls.
  for (const Case& c : {
           Case{{"--listen", "8484"}, "--listen 8484 is not host:port"},
           Case{{"--listen", "127.0.0.1:70000"}, "has no port from 0 to 65535"},
           Case{{"--listen"}, "flag needs an argument: --listen"},
           Case{{"--deploy-seconds", "-1"}, "--deploy-seconds -1 is not a number of seconds"},
           Case{{"--deploy-seconds", "1s"}, "--deploy-seconds 1s is not a number of seconds"},
           Case{{"--billing-state", "acme"}, "is not ORG=STATE"},
           Case{{"--billing-state", "acme=broke"}, "is not ORG=STATE"},
           Case{{"--billing-state", "Acme=free"}, "is not ORG=STATE"},
           Case{{"--log-interval-ms", "0"}, "--log-interval-ms 0 is not a number"},
           Case{{"--verbose"}, "unknown flag: --verbose"},
       }) {
    auto o = parseOptions(c.args);
    // Names the failing case by its first argument, so each case needs at least one.
    ASSERT_FALSE(o.has_value()) << c.args[0];
    EXPECT_TRUE(o.error().isUsage());
    EXPECT_NE(o.error().text().find(c.text), std::string::npos) << o.error().text();
  }
}

}  // namespace
}  // namespace quarn::devserver
