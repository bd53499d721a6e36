/*
 * Reads the [[mounts]] entries and keeps the first as the app's volume. Volume sizes have their
 * own reading: a bare number counts in units of Size::kGB, whether written as an integer or a
 * string, and other strings go to ParseSize(). A bad size costs only a warning, and the mount is
 * kept without it.
 */
#include <fmt/format.h>

#include "appconfig/flyimport/importer.h"
#include "base/text.h"

#ifndef QUARN_DOCS_HOST
#error "QUARN_DOCS_HOST names the documentation site and is set by the build"
#endif

namespace quarn::flyimport {

using appconfig::Size;

namespace {

constexpr int64_t kMaxGiB = INT64_MAX / Size::kGB;

// Callers pass only positive counts, so the upper bound is enough. `value` serves the error text
// alone.
Result<Size> gib(int64_t n, const Value& value) {
  if (n > kMaxGiB)
    return fail(Error::plain(fmt::format("{} is too large for a size", valueText(value))));
  return Size{n * Size::kGB};
}

}  // namespace

Result<Size> flyVolumeSize(const Value& value) {
  // 10 and "10" both give 10 * Size::kGB, while "10gb" is left to ParseSize(). An integer of zero
  // or less falls through to the error at the end.
  if (const int64_t* n = value.integer(); n && *n > 0) return gib(*n, value);
  if (const std::string* s = value.string()) {
    std::string_view text = trimSpace(*s);
    if (auto n = parseDecimal(text); n && *n >= 1) return gib(*n, value);
    return appconfig::ParseSize(text);
  }
  return fail(Error::plain(fmt::format("{} is not a size like 1gb", valueText(value))));
}

void FlyImporter::mounts(std::vector<Table>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    Table& t = entries[i];
    std::string path = entries.size() == 1 ? "mounts" : fmt::format("mounts[{}]", i);
    if (i > 0) {
      // Cleared without leftovers(), so an extra entry raises one warning instead of one for each
      // key.
      t.clear();
      warn(fmt::format(
          "{} was dropped. An instance mounts one volume, so only the first entry was kept.",
          path));
      continue;
    }
    appconfig::Mount mount;
    // A missing source or destination becomes an empty string with no warning here. finish() later
    // hands the config to Validate().
    mount.source = str(t, "source", path + ".source").value_or("");
    mount.destination = str(t, "destination", path + ".destination").value_or("");
    if (auto it = t.find("initial_size"); it != t.end()) {
      // The value is read inside the table, so the erase has to wait until the size has been
      // worked out.
      Result<Size> size = flyVolumeSize(it->second);
      t.erase(it);
      if (size) {
        mount.initialSize = *size;
      } else {
        // initialSize stays zero in this case, and SetDefaults() later fills in the default that
        // the warning names.
        warn(fmt::format("{}.initial_size was dropped: {}. The default is {}.", path,
                         size.error().text(), Size{Size::kGB}.str()));
      }
    }
    unsupported(t, path,
                {"processes", "auto_extend_size_threshold", "auto_extend_size_increment",
                 "auto_extend_size_limit", "snapshot_retention", "scheduled_snapshots"});
    leftovers(t, path);
    cfg_.mounts.push_back(std::move(mount));
  }
  if (!cfg_.mounts.empty()) {
    // clang-format off
    warn(fmt::format("The volume {} is created empty on the first deploy. Copy its data from Fly first: https://" QUARN_DOCS_HOST "/moving-from-fly/#volumes", quote(cfg_.mounts.front().source)));
    // clang-format on
  }
}

}  // namespace quarn::flyimport
