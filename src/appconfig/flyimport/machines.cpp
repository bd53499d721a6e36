/*
 * Reads the [[vm]] entries and later decides which one sizes each app. Memory and the list of
 * process groups are kept, while the other known keys end in warnings. vms() fills vmList_ during
 * the run, and finish() then calls memoryFor() once per app. The indexes picked are noted in a set
 * that finish() uses to report entries nobody took.
 */
#include <fmt/format.h>

#include <algorithm>

#include "appconfig/flyimport/importer.h"
#include "base/text.h"

namespace quarn::flyimport {

using appconfig::Size;

namespace {

// MiB counts beyond this do not fit the byte count of a Size.
constexpr int64_t kMaxMiB = INT64_MAX / Size::kMB;

// Bounds both signs so that multiplying by Size::kMB cannot overflow in either direction. It is
// not a sign test: -1 passes.
bool fitsMiB(int64_t n) {
  return n <= kMaxMiB && n >= -kMaxMiB;
}

}  // namespace

void FlyImporter::vms(std::vector<Table>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string path = entries.size() == 1 ? "vm" : fmt::format("vm[{}]", i);
    vmList_.push_back(vm(entries[i], path));
  }
}

FlyVM FlyImporter::vm(Table& t, const std::string& path) {
  FlyVM entry{.path = path, .memory = {}, .groups = {}};
  const std::string memoryPath = path + ".memory";
  // An integer is looked for first and read in place, because str() would remove it and drop it
  // with a type warning. Here a bare 512 means 512 MiB.
  if (auto it = t.find("memory"); it != t.end() && it->second.integer()) {
    int64_t mib = *it->second.integer();
    t.erase(it);
    if (fitsMiB(mib)) {
      entry.memory = Size{mib * Size::kMB};
    } else {
      warn(fmt::format("{} = {} was dropped. It is too large for a size.", memoryPath, mib));
    }
  } else if (auto text = str(t, "memory", memoryPath)) {
    Result<Size> size = appconfig::ParseSize(*text);
    if (size) {
      entry.memory = *size;
    } else {
      warn(fmt::format("{} {} was dropped. {}", memoryPath, quote(*text), size.error().text()));
    }
  }
  // integer() comes first in the condition, so the key is removed even when `memory` has already
  // given a size. That size wins.
  if (auto mib = integer(t, "memory_mb", path + ".memory_mb"); mib && entry.memory.bytes == 0) {
    if (fitsMiB(*mib)) {
      entry.memory = Size{*mib * Size::kMB};
    } else {
      warn(fmt::format("{}.memory_mb = {} was dropped. It is too large for a size.", path, *mib));
    }
  }
  if (auto size = str(t, "size", path + ".size")) {
    // Has to follow both memory keys, since the wording depends on whether either of them gave a
    // size.
    if (entry.memory.bytes != 0) {
      warn(fmt::format("{}.size {} was dropped. Memory is set from {}.memory.", path, quote(*size),
                       path));
    } else {
      // clang-format off
      warn(fmt::format("{}.size {} has no equivalent and was dropped. Memory defaults to 256mb. Set scale.memory to change it.", path, quote(*size)));
      // clang-format on
    }
  }
  if (auto cpus = integer(t, "cpus", path + ".cpus")) {
    warn(fmt::format("{}.cpus = {} was dropped. CPU limits are not supported yet.", path, *cpus));
  }
  // A missing key leaves the groups empty, which memoryFor() treats as an entry for every group.
  if (auto it = t.find("processes"); it != t.end()) {
    Value names = std::move(it->second);
    t.erase(it);
    entry.groups = stringList(names, path + ".processes");
  }
  unsupported(t, path, {"cpu_kind", "cpu", "gpu_kind", "gpus", "host_dedication_id"});
  leftovers(t, path);
  return entry;
}

// An entry that names the group wins over one without groups, whatever their order. With entry 0
// for "web" and entry 1 for no group, "web" gets entry 0 and "worker" gets entry 1. If nothing
// fits, the size is zero and SetDefaults() turns it into 256 MB.
Size FlyImporter::memoryFor(const std::string& group, std::set<size_t>& used) const {
  auto take = [&](size_t i) {
    used.insert(i);
    return vmList_[i].memory;
  };
  if (!group.empty()) {
    for (size_t i = 0; i < vmList_.size(); ++i) {
      const auto& groups = vmList_[i].groups;
      if (std::find(groups.begin(), groups.end(), group) != groups.end()) return take(i);
    }
  }
  for (size_t i = 0; i < vmList_.size(); ++i) {
    if (vmList_[i].groups.empty()) return take(i);
  }
  // An app without process groups cannot match an entry by name, so the first entry sizes it even
  // if that entry lists groups.
  if (group.empty() && !vmList_.empty()) return take(0);
  return Size{};
}

}  // namespace quarn::flyimport
