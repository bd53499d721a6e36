#include "sys/stdin_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "sys/standard_streams.h"
#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;

// Standard input replaced for one test, and put back after it.
class StandardInputTest : public ::testing::Test {
 protected:
  // The copy keeps the original input open under another number while dup2 overwrites descriptor
  // 0.
  void SetUp() override { saved_ = dup(0); }
  void TearDown() override {
    dup2(saved_, 0);
    close(saved_);
    if (writeEnd_ >= 0) close(writeEnd_);
  }

  // A pipe on descriptor 0 that holds `text`; it stays open when `keepOpen`.
  void pipeIn(const std::string& text, bool keepOpen = false) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The text is written before anyone reads, so it has to fit into the pipe's buffer; a longer
    // one would block here.
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(dup2(fds[0], 0), 0);
    close(fds[0]);
    if (keepOpen) {
      writeEnd_ = fds[1];
    } else {
      // With the last write end closed, a reader meets the end of input after the text instead of
      // waiting for more.
      close(fds[1]);
    }
  }

  void openIn(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(dup2(fd, 0), 0);
    close(fd);
  }

  testing::TempDir dir_;
  Context ctx_;

 private:
  int saved_ = -1;
  int writeEnd_ = -1;
};

TEST_F(StandardInputTest, ALineLeavesTheRestUnread) {
  pipeIn("tok-1\nsecond\nthird");
  EXPECT_EQ(standardInput().readLine(ctx_).value_or("?"), "tok-1\n");
  EXPECT_EQ(standardInput().readAll(ctx_).value_or("?"), "second\nthird");
  EXPECT_EQ(standardInput().readLine(ctx_).value_or("?"), "");
}

TEST_F(StandardInputTest, ReadsEverythingOfALargeInput) {
  std::string big(200000, 'v');
  std::ofstream(dir_ / "big") << big;
  openIn(dir_ / "big", O_RDONLY);
  EXPECT_EQ(standardInput().readAll(ctx_).value_or("?"), big);
}

// A descriptor that cannot be read is an error, never an empty input.
TEST_F(StandardInputTest, UnreadableInputIsAnError) {
  struct Case {
    std::string name;
    std::function<void()> setUp;
    std::string error;
  };
  std::ofstream(dir_ / "file") << "x";
  std::vector<Case> cases = {
      {"a folder", [&] { openIn(dir_.path(), O_RDONLY); }, "read: is a directory"},
      {"closed", [] { close(0); }, "read: bad file descriptor"},
      {"write-only", [&] { openIn(dir_ / "file", O_WRONLY); }, "read: bad file descriptor"},
  };
  for (const Case& c : cases) {
    c.setUp();
    for (bool oneLine : {true, false}) {
      auto got = oneLine ? standardInput().readLine(ctx_) : standardInput().readAll(ctx_);
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().text(), c.error) << c.name;
    }
  }
}

TEST_F(StandardInputTest, CancellingEndsAWaitOnAnOpenPipe) {
  for (bool oneLine : {true, false}) {
    Context ctx;
    pipeIn("partial", /*keepOpen=*/true);
    std::thread interrupter([&] {
      std::this_thread::sleep_for(50ms);
      ctx.cancel();
    });
    auto got = oneLine ? standardInput().readLine(ctx) : standardInput().readAll(ctx);
    interrupter.join();
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().isCanceled());
    EXPECT_EQ(got.error().text(), "context canceled");
  }
}

TEST_F(StandardInputTest, ACancelledContextReadsNothing) {
  pipeIn("tok-1\n");
  ctx_.cancel();
  auto got = standardInput().readLine(ctx_);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().isCanceled());
}

}  // namespace
}  // namespace quarn::sys
