/*
 * Turns the processes table of a fly.toml into named command groups, chooses the main one and
 * builds names for split-off groups. processes fills groups_, which mainGroup and otherGroups then
 * read, so it has to run before them. mainGroup also reads httpGroups_, filled while the http
 * services are imported, so those must come first as well. splitCommand and splitName are free
 * functions that share no state with the importer.
 */
#include <fmt/format.h>

#include "appconfig/flyimport/importer.h"
#include "base/text.h"

namespace quarn::flyimport {

void FlyImporter::processes(std::optional<Table> section) {
  if (!section) return;
  for (const auto& [name, value] : *section) {
    const std::string* command = value.string();
    if (!command) {
      typeWarning("processes." + name, "a string");
    } else if (splitCommand(*command).empty()) {
      warn(fmt::format("processes.{} has no command and was dropped", name));
    } else {
      // The raw text is kept; the split above only proves that there is a command.
      groups_.emplace(name, *command);
    }
  }
}

// Returns a group and the reason for choosing it. The reason stays empty when there was no choice,
// that is with no group or a single one. With groups app, web and worker and web in httpGroups_,
// web wins over app.
std::pair<std::string, std::string> FlyImporter::mainGroup() const {
  if (groups_.empty()) return {"", ""};
  for (const std::string& name : httpGroups_) {
    if (groups_.contains(name)) return {name, "the group that serves the http service"};
  }
  if (groups_.size() == 1) return {groups_.begin()->first, ""};
  if (groups_.contains("app")) return {"app", "Fly's default group"};
  return {groups_.begin()->first, "the first group by name"};
}

std::vector<std::string> FlyImporter::otherGroups(const std::string& main) const {
  std::vector<std::string> out;
  for (const auto& entry : groups_) {
    if (entry.first != main) out.push_back(entry.first);
  }
  return out;
}

std::vector<std::string> splitCommand(std::string_view command) {
  const std::string_view text = trimSpace(command);
  std::vector<std::string> words;
  if (text.empty()) return words;
  // Shell syntax is not interpreted here. A command that needs it goes whole to sh, so "a && b"
  // becomes sh, -c and "a && b".
  const std::vector<std::string> viaShell = {"sh", "-c", std::string(text)};

  std::string word;
  // Set by an opening quote, so that an empty quoted word survives: run "" gives two words, the
  // second one empty.
  bool started = false;
  char quoteChar = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    decodeRune(text, i, len);
    const char c = text[i];
    const std::string_view character = text.substr(i, len);
    i += len;
    if (quoteChar != 0) {
      if (len == 1 && c == quoteChar) {
        quoteChar = 0;
      } else {
        word += character;
      }
      continue;
    }
    if (len == 1) {
      switch (c) {
        case '"':
        case '\'':
          quoteChar = c;
          started = true;
          continue;
        case '|':
        case '&':
        case ';':
        case '<':
        case '>':
        case '$':
        case '`':
        case '(':
        case ')':
          return viaShell;
        case ' ':
        case '\t':
          if (started || !word.empty()) words.push_back(word);
          word.clear();
          started = false;
          continue;
        default:
          break;
      }
    }
    word += character;
  }
  // A quote that never closes also leaves the whole text to the shell.
  if (quoteChar != 0) return viaShell;
  if (started || !word.empty()) words.push_back(word);
  return words;
}

// Each character other than a letter or digit gives one hyphen, however many bytes it has, and
// hyphens at both ends are cut. App shop with group _Web Worker_ gives shop-web-worker.
std::string splitName(std::string_view app, std::string_view group) {
  std::string name;
  for (size_t i = 0; i < group.size();) {
    size_t len = 1;
    char32_t cp = decodeRune(group, i, len);
    // Besides A-Z, the Kelvin sign and the dotted capital I are the only
    // characters whose lower case is an ASCII letter.
    if (cp >= 'A' && cp <= 'Z') cp = cp - 'A' + 'a';
    if (cp == 0x212A) cp = 'k';
    if (cp == 0x0130) cp = 'i';
    bool keep = (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9');
    name += keep ? static_cast<char>(cp) : '-';
    i += len;
  }
  size_t first = name.find_first_not_of('-');
  if (first == std::string::npos) {
    name.clear();
  } else {
    name = name.substr(first, name.find_last_not_of('-') - first + 1);
  }
  return std::string(app) + "-" + name;
}

}  // namespace quarn::flyimport
