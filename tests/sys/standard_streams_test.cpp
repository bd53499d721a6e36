#include "sys/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

// Descriptors 1 and 2 go to files of a temporary folder for one test.
class StandardStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    redirect(1, out_, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(2, err_, O_WRONLY | O_CREAT | O_TRUNC);
  }
  void TearDown() override {
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
  }

  void redirect(int target, const std::string& path, int flags) {
    int fd = open(path.c_str(), flags, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(dup2(fd, target), target);
    close(fd);
  }

  static std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  testing::TempDir dir_;
  std::string out_ = dir_ / "out";
  std::string err_ = dir_ / "err";

 private:
  int savedOut_ = -1;
  int savedErr_ = -1;
};

TEST_F(StandardStreamsTest, OutputWaitsForTheFlush) {
  standardOutput() << "one "
                   << "two\n";
  EXPECT_EQ(contents(out_), "");
  standardOutput().flush();
  EXPECT_EQ(contents(out_), "one two\n");
  EXPECT_FALSE(standardOutput().failed());
}

// What does not fit in the buffer goes out at once, after what was
// buffered before it.
TEST_F(StandardStreamsTest, LargeTextKeepsItsOrder) {
  std::string big(200 * 1024, 'b');
  standardOutput() << "head ";
  standardOutput() << big;
  EXPECT_EQ(contents(out_), "head " + big);
  standardOutput() << " tail";
  standardOutput().flush();
  EXPECT_EQ(contents(out_), "head " + big + " tail");
}

TEST_F(StandardStreamsTest, ErrorIsWrittenAtOnce) {
  standardError() << "Error: x\n";
  EXPECT_EQ(contents(err_), "Error: x\n");
}

TEST_F(StandardStreamsTest, AFailedWriteIsRemembered) {
  redirect(1, out_, O_RDONLY);
  standardOutput() << "lost";
  EXPECT_FALSE(standardOutput().failed());
  standardOutput().flush();
  EXPECT_TRUE(standardOutput().failed());
  redirect(1, out_, O_WRONLY | O_TRUNC);
  standardOutput() << "later";
  standardOutput().flush();
  EXPECT_TRUE(standardOutput().failed());
  EXPECT_EQ(contents(out_), "");
}

}  // namespace
}  // namespace quarn::sys
