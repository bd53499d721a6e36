// Whole command lines, run in-process as the program runs them, against a
// canned API, a saved settings file and a docker that does nothing. The
// input is the command line, its words separated by NUL bytes. The first
// word stands where the program's name would and chooses the world the
// command runs in instead: each capital letter in it changes one thing
// (see World below), so "quarn" is the plain world.
//
// Whatever the command line, the run ends with 0, 1 or 2; a failure ends
// its output with an error line that has a text (and the usage hint for 2);
// and no output, request or child process argument holds the saved token.
// Each of the last two is left unchecked when the command line itself holds
// what it looks for, which an error text may repeat.
//
// The target works in a folder of its own and makes it the current folder,
// so libFuzzer needs absolute paths for its corpus and artifacts.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canned_api.h"
#include "cli/cli.h"
#include "cli/env.h"
#include "scratch_dir.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace {

using quarn::fuzzing::Answers;

constexpr std::string_view kToken = "qt_fuzz_7c1d9e4b2a6f3085";
constexpr std::string_view kSettingsFile = "home/quarn/config.toml";

// Files in the current folder: an app with a build, and a fly.toml with a
// second process group to import.
constexpr std::string_view kQuarnToml =
    "app = 'web'\n\n[build]\ndockerfile = 'Dockerfile'\n\n[http]\nport = 8080\n";
constexpr std::string_view kFlyToml =
    "app = 'shop'\n\n[build]\n\n[processes]\napp = 'bin/server'\nworker = 'bin/worker'\n\n"
    "[http_service]\ninternal_port = 8080\nprocesses = ['app']\n";

struct World {
  bool terminal = false;    // T: standard input is a terminal
  bool emptyInput = false;  // E: standard input is empty, else "web\n"
  bool childFails = false;  // X: every child process ends with status 1
  bool billing = false;     // B: every answer carries the unpaid-invoice notice
  // F setbacks, P problems, S server errors, H half records, U no answer
  Answers answers = Answers::Records;

  explicit World(std::string_view word) {
    auto has = [word](char letter) { return word.find(letter) != std::string_view::npos; };
    terminal = has('T');
    emptyInput = has('E');
    childFails = has('X');
    billing = has('B');
    for (auto [letter, kind] :
         {std::pair{'F', Answers::Setbacks}, std::pair{'P', Answers::Problems},
          std::pair{'S', Answers::ServerErrors}, std::pair{'H', Answers::Truncated},
          std::pair{'U', Answers::Unreachable}}) {
      if (has(letter)) answers = kind;
    }
  }
};

bool holdsToken(std::string_view text) {
  return text.find(kToken) != std::string_view::npos;
}

// Requests reach the canned API only through here, where the token must
// stay in the Authorization header.
class CheckedApi : public quarn::fuzzing::CannedApi {
 public:
  bool tokenAllowed = false;

  quarn::Result<quarn::sys::HttpResponse> roundTrip(quarn::sys::Context& ctx,
                                                    const quarn::sys::HttpRequest& req) override {
    if (!tokenAllowed && (holdsToken(req.url) || (req.body && holdsToken(*req.body)))) {
      std::abort();
    }
    return CannedApi::roundTrip(ctx, req);
  }
};

struct Fixture {
  quarn::fuzzing::ScratchDir dir;
  std::shared_ptr<CheckedApi> api = std::make_shared<CheckedApi>();

  Fixture() {
    std::filesystem::create_directories(dir.path() / "work");
    restore();
    std::filesystem::current_path(dir.path() / "work");
  }

  // Every file a command line may have changed, as it was. The current
  // folder itself stays.
  void restore() const {
    dir.clear("work");
    dir.write(kSettingsFile,
              "api_url = 'https://api.example.com'\ntoken = '" + std::string(kToken) + "'\n");
    dir.write("work/quarn.toml", kQuarnToml);
    dir.write("work/fly.toml", kFlyToml);
    dir.write("work/Dockerfile", "FROM scratch\n");
  }
};

// The words of the command line, the first one left out.
std::vector<std::string> commandLine(std::string_view input, std::string& first) {
  std::vector<std::string> words;
  size_t end = input.find('\0');
  first = std::string(input.substr(0, end));
  while (end != std::string_view::npos) {
    input.remove_prefix(end + 1);
    end = input.find('\0');
    words.emplace_back(input.substr(0, end));
  }
  return words;
}

bool writesFiles(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w == "import" || w == "login" || w == "logout") return true;
  }
  return false;
}

// The end of `err` after a failure: "Error: " and a text, and for a usage
// error the hint line after it. A prompt that was answered may stand before
// it on the same line, since the answer's line end was not echoed.
bool endsWithErrorLines(const std::string& err, int status) {
  std::string_view rest = err;
  if (status == 2) {
    size_t hint = rest.rfind("\nRun '");
    if (hint == std::string_view::npos || !rest.ends_with(" --help' for usage.\n")) return false;
    rest = rest.substr(0, hint + 1);
  }
  size_t line = rest.find("Error: ");
  if (line == std::string_view::npos) return false;
  std::string_view text = rest.substr(line + 7);
  return text.size() > 1 && text.back() == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string first;
  std::vector<std::string> words = commandLine(input, first);
  const World world(first);
  const bool tokenAllowed = holdsToken(input);

  fixture.api->reset(world.answers, world.billing);
  fixture.api->tokenAllowed = tokenAllowed;
  quarn::sys::StringInput in(world.emptyInput ? "" : "web\n");
  quarn::sys::StringOutput out, err;
  int64_t minutes = 0;

  quarn::cli::Env env;
  env.Stdin = &in;
  env.Stdout = &out;
  env.Stderr = &err;
  env.Getenv = [](std::string_view) { return std::string(); };
  env.SettingsPath = fixture.dir.file(kSettingsFile);
  env.IsTerminal = [&world](quarn::sys::Input&) { return world.terminal; };
  // A minute passes at every look at the clock, so that no wait for a
  // deadline lasts.
  env.Now = [&minutes] {
    return quarn::Time::fromUnixNanos((1'800'000'000 + 60 * minutes++) * 1'000'000'000);
  };
  env.PollInterval = std::chrono::nanoseconds(1);
  env.HTTPClient = fixture.api;
  env.Exec = [&world, tokenAllowed](
                 quarn::sys::Context& childCtx, const std::string&, const std::string& program,
                 const std::vector<std::string>& args, quarn::sys::Input* stdIn,
                 quarn::sys::Output* stdOut, quarn::sys::Output*) -> quarn::Status {
    for (const std::string& a : args) {
      if (!tokenAllowed && holdsToken(a)) std::abort();
    }
    if (stdIn != nullptr) (void)stdIn->readAll(childCtx);
    if (world.childFails) return quarn::fail(quarn::Error::plain("exit status 1"));
    if (program == "git" && stdOut != nullptr && !args.empty() && args[0] == "rev-parse") {
      *stdOut << "abc1234\n";
    }
    return {};
  };

  quarn::sys::Context ctx;
  const int status = quarn::cli::Run(ctx, env, words);

  if (status != 0 && status != 1 && status != 2) std::abort();
  if (status != 0 && input.find("Error: ") == std::string_view::npos &&
      !endsWithErrorLines(err.str(), status)) {
    std::abort();
  }
  if (!tokenAllowed && (holdsToken(out.str()) || holdsToken(err.str()))) std::abort();
  if (writesFiles(words)) fixture.restore();
  return 0;
}
