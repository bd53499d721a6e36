#include "sys/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

// Descriptors 1 and 2 go to files of a temporary folder for one test; 0
// is put back after it too.
class StandardStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int fd : {0, 1, 2})
      saved_[fd] = dup(fd);
    redirect(1, out_, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(2, err_, O_WRONLY | O_CREAT | O_TRUNC);
  }
  void TearDown() override {
    for (int fd : {0, 1, 2}) {
      dup2(saved_[fd], fd);
      close(saved_[fd]);
    }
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
  int saved_[3] = {-1, -1, -1};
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

// On a terminal that shows both, what was printed comes before the error.
TEST_F(StandardStreamsTest, ErrorFlushesTheOutputFirst) {
  standardOutput() << "printed\n";
  standardError() << "Error: x\n";
  EXPECT_EQ(contents(out_), "printed\n");
}

TEST_F(StandardStreamsTest, ReadingInputFlushesTheOutputFirst) {
  redirect(0, dir_ / "in", O_RDONLY | O_CREAT);
  standardOutput() << "Are you sure? ";
  Context ctx;
  EXPECT_EQ(standardInput().readLine(ctx).value_or("?"), "");
  EXPECT_EQ(contents(out_), "Are you sure? ");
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
