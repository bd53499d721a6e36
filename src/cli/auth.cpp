#include "cli/auth.h"

#include "api/info.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/settings.h"
#include "sys/terminal.h"

namespace quarn::cli {

namespace {

// "org token for organisation acme", "app token for app web", "operator token".
std::string describeCaller(const api::Caller& caller) {
  std::string text = caller.kind + " token";
  // The app is tested first, so a caller with both an app and an organisation is described by its
  // app, the narrower of the two.
  if (!caller.app.empty()) {
    text += " for app " + caller.app;
  } else if (!caller.org.empty()) {
    text += " for organisation " + caller.org;
  }
  return text;
}

std::unique_ptr<cmdline::Command> newLoginCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("login --api <url>", "Save an API URL and token");
  cmd->longHelp =
      "Reads a token from standard input, checks it against the API and saves it.\n"
      "\n"
      "  echo $QUARN_TOKEN | quarn auth login --api https://api.quarn.example.com\n"
      "\n"
      "When standard input is a terminal, quarn asks for the token. The input is\n"
      "not shown.";
  auto api = std::make_shared<std::string>();
  cmd->flags().stringVar(api.get(), "api", 0, "", "API URL of the Quarn installation");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, api](cmdline::Command& self, const std::vector<std::string>&) -> Status {
    std::string url = *api;
    if (url.empty()) url = env.Getenv("QUARN_API_URL");
    if (url.empty()) {
      // A settings file that cannot be read only means it offers no URL.
      if (Result<Settings> saved = readSettingsFile(env)) url = saved->apiUrl;
    }
    if (url.empty()) return fail(usagef(self, "no API URL. Pass --api <url>"));

    const bool terminal = env.IsTerminal(*env.Stdin);
    if (terminal) *env.Stderr << "Token: " << sys::flush;
    // On a terminal the token is not echoed, so it never shows on screen.
    Result<std::string> line = sys::readLineHidden(self.context(), *env.Stdin);
    if (terminal) *env.Stderr << "\n" << sys::flush;
    if (!line) {
      if (line.error().isCanceled()) return fail(line.error());
      return fail(line.error().wrap("reading the token from standard input"));
    }
    std::string token(trimSpace(*line));
    if (token.empty()) {
      // clang-format off
      return fail(Error::plain("no token on standard input. Pipe it in, for example: echo $TOKEN | quarn auth login --api <url>"));
      // clang-format on
    }
    // The settings file could not keep such bytes as they are, so the token
    // saved would not be the one checked.
    if (!validUtf8(token)) {
      return fail(Error::plain(
          "the token on standard input is not valid UTF-8; copy it again from where it was made"));
    }

    Result<client::Client> c = clientFor(env, url, token);
    if (!c) return fail(c.error());
    Result<api::Info> info = c->Info(self.context());
    if (!info) return fail(info.error().wrap("checking the token against " + url));

    if (Status st = saveSettings(env, url, token); !st) return st;
    *env.Stdout << escapeControls("Logged in to " + url + " as " + describeCaller(info->caller) +
                                  "\n")
                << sys::flush;
    return {};
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newWhoamiCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("whoami", "Show which token is in use");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env](cmdline::Command& self, const std::vector<std::string>&) -> Status {
    Result<Settings> settings = loadSettings(env);
    if (!settings) return fail(settings.error());
    Result<client::Client> c = clientFor(env, settings->apiUrl, settings->token);
    if (!c) return fail(c.error());
    Result<api::Info> info = c->Info(self.context());
    if (!info) return fail(info.error());

    const api::Caller& caller = info->caller;
    std::string out = "API:     " + settings->apiUrl + " (version " + info->version + ")\n";
    out += "Token:   " + caller.tokenId + "\n";
    out += "Kind:    " + caller.kind + "\n";
    if (!caller.org.empty()) out += "Org:     " + caller.org + "\n";
    if (!caller.app.empty()) out += "App:     " + caller.app + "\n";
    *env.Stdout << escapeControls(out) << sys::flush;
    return {};
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newLogoutCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("logout", "Forget the saved token");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env](cmdline::Command&, const std::vector<std::string>&) -> Status {
    Result<Settings> saved = readSettingsFile(env);
    if (!saved) return fail(saved.error());
    if (saved->token.empty()) {
      *env.Stdout << "No saved token.\n" << sys::flush;
      return {};
    }
    // The URL stays, so that a later login without --api reuses it.
    if (Status st = saveSettings(env, saved->apiUrl, ""); !st) return st;
    *env.Stdout << "Logged out. The token was removed from the settings file.\n" << sys::flush;
    if (!env.Getenv("QUARN_TOKEN").empty()) {
      *env.Stderr << "QUARN_TOKEN is still set in your environment and will keep being used.\n"
                  << sys::flush;
    }
    return {};
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newAuthCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("auth", "Log in and out");
  group(*cmd);
  cmd->addCommand(newLoginCmd(env));
  cmd->addCommand(newWhoamiCmd(env));
  cmd->addCommand(newLogoutCmd(env));
  return cmd;
}

Result<std::string> orgOrCaller(const cmdline::Command& cmd, const client::Client& c,
                                const std::string& org) {
  // A given slug is returned as it stands, without a request; the lookup below costs one call to
  // the API.
  if (!org.empty()) return org;
  Result<api::Info> info = c.Info(cmd.context());
  if (!info) return fail(info.error());
  // A token can lack an organisation, and then there is no default to fall back on, so the user
  // has to name one.
  if (info->caller.org.empty()) {
    return fail(usagef(cmd, "this token belongs to no organisation; pass --org"));
  }
  return info->caller.org;
}

}  // namespace quarn::cli
