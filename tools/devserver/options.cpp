/*
 * Turns the command line into Options, one flag at a time from left to right. parseOptions
 * separates a flag from its value, looks the flag up in a fixed list and then converts and
 * range-checks the value with the helpers above it. The first bad argument ends the parse with a
 * usage error, so a caller gets either complete settings or none. A repeated flag overwrites the
 * earlier value.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "appconfig/validate.h"
#include "rules.h"

namespace quarn::devserver {

const char* const kUsage =
    "Usage: quarn-devserver [flags]\n"
    "\n"
    "A stand-in Quarn API server that keeps everything in memory. It seeds the\n"
    "organisation acme with the app web, prints its URL, three tokens and the app\n"
    "domain, and runs until it gets SIGINT or SIGTERM.\n"
    "\n"
    "Flags:\n"
    "      --app-domain string           Domain that apps are served under (default "
    "\"apps.localhost\")\n"
    "      --billing-polls int           Billing status reads after a card setup until it is "
    "active (default 2)\n"
    "      --billing-state stringArray   Seed a billing state as ORG=STATE: exempt, free, active, "
    "past_due or suspended;\n"
    "                                    an organisation that is not seeded is created (acme is "
    "free without it)\n"
    "      --deploy-seconds float        How long a deployment runs (default 1)\n"
    "  -h, --help                        help for quarn-devserver\n"
    "      --listen string               Address to listen on as host:port; port 0 picks a free "
    "one (default \"127.0.0.1:8484\")\n"
    "      --log-interval-ms int         Pause between the lines of a followed log (default 1000)\n"
    "      --registry string             Registry host named in /v1/info (default "
    "\"registry.localhost:5000\")\n";

namespace {

std::optional<long long> parseInt(const std::string& text) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must use up the whole text, so "12x" and "" are refused, as is a value too large
  // for long long.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> parseSeconds(const std::string& text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also reads "inf" and "nan". A NaN would slip through the caller's range check,
  // since both of its comparisons are false for it.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

Status parseListen(const std::string& value, Options& opts) {
  // Splitting at the last colon keeps IPv6 hosts whole: "[::1]:8484" gives the host "::1" and port
  // 8484. An empty host, as in ":8484", is refused.
  auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    return fail(Error::usage("quarn-devserver", "--listen " + value + " is not host:port"));
  }
  std::string host = value.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  auto port = parseInt(value.substr(colon + 1));
  if (!port || *port < 0 || *port > 65535) {
    return fail(
        Error::usage("quarn-devserver", "--listen " + value + " has no port from 0 to 65535"));
  }
  // Both parts are stored only after both are valid, so a failed call leaves opts as it was.
  opts.host = host;
  opts.port = static_cast<int>(*port);
  return {};
}

bool knownBillingState(const std::string& s) {
  return s == "exempt" || s == "free" || s == "active" || s == "past_due" || s == "suspended";
}

}  // namespace

Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options opts;
  auto bad = [](std::string text) {
    return fail(Error::usage("quarn-devserver", std::move(text)));
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inlineValue;
    // Only the first '=' splits, and only for long flags: "--billing-state=acme=free" becomes the
    // flag "--billing-state" with the value "acme=free".
    if (auto eq = flag.find('='); flag.starts_with("--") && eq != std::string::npos) {
      inlineValue = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    if (flag == "-h" || flag == "--help") {
      // Parsing goes on after help, so a bad flag later on the line is still reported as an error.
      opts.help = true;
      continue;
    }
    // Flags that take a value. A new one needs an entry here and its own branch below, because the
    // final else treats whatever is left as --billing-state.
    static const char* const kValueFlags[] = {
        "--listen",          "--app-domain",    "--registry",     "--deploy-seconds",
        "--log-interval-ms", "--billing-polls", "--billing-state"};
    if (std::find(std::begin(kValueFlags), std::end(kValueFlags), flag) == std::end(kValueFlags)) {
      return bad("unknown flag: " + flag);
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, so "--billing-polls -1" reaches the
      // range check and gets its message. The increment keeps the loop from reading the value as a
      // flag.
      value = args[++i];
    } else {
      return bad("flag needs an argument: " + flag);
    }
    if (flag == "--listen") {
      if (auto st = parseListen(value, opts); !st) return fail(st.error());
    } else if (flag == "--app-domain") {
      opts.appDomain = value;
    } else if (flag == "--registry") {
      opts.registry = value;
    } else if (flag == "--deploy-seconds") {
      auto s = parseSeconds(value);
      if (!s || *s < 0 || *s > 3600)
        return bad("--deploy-seconds " + value + " is not a number of seconds from 0 to 3600");
      // Rounded to the nearest millisecond, so 0.25 becomes 250. The limit of 3600 above keeps the
      // product far inside the range of llround.
      opts.deployDuration = std::chrono::milliseconds(std::llround(*s * 1000));
    } else if (flag == "--log-interval-ms") {
      auto ms = parseInt(value);
      // Zero is refused here, unlike for --deploy-seconds and --billing-polls, so a followed log
      // has a pause of at least one millisecond.
      if (!ms || *ms < 1 || *ms > 3600000)
        return bad("--log-interval-ms " + value + " is not a number from 1 to 3600000");
      opts.logInterval = std::chrono::milliseconds(*ms);
    } else if (flag == "--billing-polls") {
      auto n = parseInt(value);
      if (!n || *n < 0 || *n > 1000)
        return bad("--billing-polls " + value + " is not a number from 0 to 1000");
      opts.billingPolls = static_cast<int>(*n);
    } else {
      auto eq = value.find('=');
      // A missing '=' leaves the state empty; the condition below tests for that first, so "acme"
      // alone is refused.
      std::string state = eq == std::string::npos ? "" : value.substr(eq + 1);
      if (eq == std::string::npos || !appconfig::matchesNamePattern(value.substr(0, eq)) ||
          !knownBillingState(state)) {
        return bad("--billing-state " + value +
                   " is not ORG=STATE with one of exempt, free, active, past_due, suspended");
      }
      // Keyed by slug: of "acme=free" and a later "acme=active", the second holds.
      opts.billingStates[value.substr(0, eq)] = state;
    }
  }
  return opts;
}

}  // namespace quarn::devserver
