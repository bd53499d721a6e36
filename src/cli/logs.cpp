#include "cli/logs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/appflags.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "sys/clock.h"

namespace quarn::cli {

namespace {

struct LogsOptions {
  AppFlags app;
  client::LogsOptions stream;
};

// Lines of the log, written together whenever the stream is about to wait
// for more, so a follow shows each line at once and a burst costs one write.
class LinePrinter {
 public:
  explicit LinePrinter(sys::Output& out) : out_(out) {}

  void add(const api::LogLine& line) {
    if (line.time.unixSeconds != second_ || prefix_.empty()) {
      // "2026-12-15T13:41:59Z ": UTC whatever the local zone, whole seconds.
      sys::CivilTime utc = sys::toUtc(line.time);
      prefix_ = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z ", utc.year, utc.month,
                            utc.day, utc.hour, utc.minute, utc.second);
      second_ = line.time.unixSeconds;
    }
    // The text is the app's own output and stays as it is; the other
    // fields are the server's and are shown, not obeyed, by the terminal.
    std::string_view instance = shown(line.instance, instance_);
    std::string_view region = shown(line.region, region_);
    size_t size = prefix_.size() + instance.size() + region.size() + line.text.size() + 3;
    if (buf_.size() - used_ < size) buf_.resize(std::max(buf_.size() * 2, used_ + size));
    char* at = buf_.data() + used_;
    auto put = [&at](std::string_view piece) {
      std::memcpy(at, piece.data(), piece.size());
      at += piece.size();
    };
    put(prefix_);
    put(instance);
    *at++ = ' ';
    put(region);
    *at++ = ' ';
    put(line.text);
    *at++ = '\n';
    used_ += size;
    if (used_ >= kFlushAt) flush();
  }

  void flush() {
    if (used_ == 0) return;
    out_.write(std::string_view(buf_.data(), used_));
    out_.flush();
    used_ = 0;
  }

  // Output piped into a program that has ended, or a full disk.
  bool failed() const { return out_.failed(); }

 private:
  // Output held back at most, when the input never runs dry.
  static constexpr size_t kFlushAt = 256 * 1024;

  // `text` as escapeControls shows it, escaped into `scratch` only where it
  // has a byte that may need it.
  static std::string_view shown(const std::string& text, std::string& scratch) {
    for (char c : text) {
      auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b >= 0x7F) {
        scratch = escapeControls(text);
        return scratch;
      }
    }
    return text;
  }

  sys::Output& out_;
  std::string instance_, region_;  // escaped fields of the current line
  std::vector<char> buf_;
  size_t used_ = 0;
  std::string prefix_;  // the time and its space, for entries of second_
  int64_t second_ = 0;
};

// Prints the entries as they are decoded, up to the end of the stream, the
// first failure of reading it or the first failure of printing: a follow
// whose output nobody reads any more would otherwise run on for good.
Status readEntries(client::LogStream& stream, LinePrinter& printer) {
  api::LogLine line;
  while (!printer.failed()) {
    Result<bool> entry = stream.next(line);
    if (!entry) return fail(entry.error());
    if (!*entry) return {};
    printer.add(line);
  }
  return {};
}

// An interrupt ends the reading quietly; so does the end of the stream.
Status printEntries(const Env& env, client::LogStream& stream) {
  LinePrinter printer(*env.Stdout);
  stream.beforeWait([&printer] { printer.flush(); });
  Status read = readEntries(stream, printer);
  stream.beforeWait(nullptr);
  printer.flush();
  if (printer.failed()) return fail(Error::plain("writing log lines: output stream failed"));
  if (read || stream.context().canceled()) return {};
  return fail(read.error().wrap("reading log stream"));
}

Status runLogs(const Env& env, cmdline::Command& cmd, const LogsOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<client::LogStream> stream = api.Logs(cmd.context(), app, opts.stream);
  if (!stream) return fail(stream.error());
  Status printed = printEntries(env, *stream);
  // What the stream said is the command's answer; a failure to close after
  // it adds nothing the user can act on.
  (void)stream->Close();
  return printed;
}

}  // namespace

std::unique_ptr<cmdline::Command> newLogsCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("logs", "Print the app's logs");
  cmd->longHelp = "Prints one line per log entry: time, instance, region and text.";
  auto opts = std::make_shared<LogsOptions>();
  opts->app.add(*cmd);
  cmd->flags().boolVar(&opts->stream.follow, "follow", 'f', false,
                       "Keep the stream open and print new lines");
  cmd->flags().stringVar(&opts->stream.instance, "instance", 0, "", "Only this instance");
  cmd->flags().intVar(&opts->stream.lines, "lines", 0, 100, "How many recent lines to print first");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runLogs(env, self, *opts);
  };
  return cmd;
}

}  // namespace quarn::cli
