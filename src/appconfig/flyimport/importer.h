// The working state of one import and the rules that read each section.
// Every accessor removes its key from the table, usable or not, so what is
// left at the end of a section is exactly what no rule knew.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appconfig/config.h"
#include "appconfig/flyimport/flyimport.h"
#include "appconfig/flyimport/tree.h"
#include "base/error.h"

namespace quarn::flyimport {

struct FlyVM {
  std::string path;
  appconfig::Size memory;           // 0: the entry gives none
  std::vector<std::string> groups;  // empty: every group
};

// "prefix.key", or the key alone when the prefix is empty.
std::string keyPath(std::string_view prefix, std::string_view key);

// Each value by its text form, for env and build args.
appconfig::StringMap stringMap(const Table& t);

// Integers are seconds; strings are whole seconds or the duration notation.
Result<appconfig::Duration> flyDuration(const Value& value);
// Integers and whole-number strings are GiB; other strings the size notation.
Result<appconfig::Size> flyVolumeSize(const Value& value);

// One command line into words: quotes group, and anything a shell would
// interpret makes it "sh -c <text>".
std::vector<std::string> splitCommand(std::string_view text);
std::string splitName(std::string_view app, std::string_view group);
// The strategy for a Fly strategy (empty: rolling) and the sentence that
// explains it.
std::pair<std::string, std::string> strategyFor(std::string_view flyStrategy, bool hasHttp);

class FlyImporter {
 public:
  FlyImporter();

  Result<FlyImport> run(Table& top);

  // Accessors. The optional is empty unless the key was present and usable.
  std::optional<std::string> str(Table& t, std::string_view key, std::string_view path);
  std::optional<int64_t> integer(Table& t, std::string_view key, std::string_view path);
  std::optional<bool> boolean(Table& t, std::string_view key, std::string_view path);
  std::optional<Table> table(Table& t, std::string_view key, std::string_view path);
  std::vector<Table> tables(Table& t, std::string_view key, std::string_view path);
  std::optional<appconfig::Duration> duration(Table& t, std::string_view key,
                                              std::string_view path);
  std::vector<std::string> stringList(const Value& value, std::string_view path);
  void unsupported(Table& t, std::string_view prefix, std::initializer_list<std::string_view> keys);
  void dropped(Table& t, std::string_view key, std::string message);
  void leftovers(Table& t, std::string_view prefix);

  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  void warn(std::string message) { warnings_.push_back(std::move(message)); }
  void typeWarning(std::string_view path, std::string_view word);

  void killSettings(Table& top);
  void build(Table& top);

  void httpService(std::optional<Table> section);
  void service(Table& entry, size_t index);
  void topChecks(std::optional<Table> checks);
  std::optional<appconfig::Check> checkTable(Table& t, const std::string& path);
  void addCheck(std::optional<appconfig::Check> check, const std::string& path);

  void vms(std::vector<Table>& entries);
  FlyVM vm(Table& t, const std::string& path);
  void mounts(std::vector<Table>& entries);
  void processes(std::optional<Table> section);
  void deploy(std::optional<Table> section);

  std::pair<std::string, std::string> mainGroup() const;
  std::vector<std::string> otherGroups(const std::string& main) const;
  appconfig::Size memoryFor(const std::string& group, std::set<size_t>& used) const;
  std::string strategy(const appconfig::Config& cfg, std::string_view prefix);
  Result<FlyImport> finish();

  appconfig::Config cfg_;
  std::vector<std::string> warnings_;
  std::optional<Error> err_;
  std::map<std::string, std::string> groups_;
  std::vector<std::string> httpGroups_;
  std::vector<FlyVM> vmList_;
  std::string flyStrategy_;
};

}  // namespace quarn::flyimport
