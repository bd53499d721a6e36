// The README offers newcomers a quarn.toml to copy; it must deploy as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "appconfig/decode.h"
#include "appconfig/validate.h"

namespace quarn::appconfig {
namespace {

TEST(ReadmeExample, MinimalConfigDecodesAndValidates) {
  std::ifstream file(QUARN_README);
  ASSERT_TRUE(file) << QUARN_README;
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const std::string open = "```toml\n";
  size_t start = readme.find(open);
  ASSERT_NE(start, std::string::npos) << "no TOML example in the README";
  // Moves past the fence line, so the text handed to Decode begins with the TOML itself and ends
  // just before the next three backticks. Only the first TOML block in the README is tried.
  start += open.size();
  size_t end = readme.find("```", start);
  ASSERT_NE(end, std::string::npos);

  Result<Config> cfg = Decode(readme.substr(start, end - start));
  // Stops here on failure, since the lines below dereference cfg.
  ASSERT_TRUE(cfg) << cfg.error().text();
  Status valid = Validate(*cfg);
  EXPECT_TRUE(valid) << valid.error().text();
  EXPECT_EQ(cfg->app, "web");
  EXPECT_TRUE(cfg->build.has_value());
}

}  // namespace
}  // namespace quarn::appconfig
